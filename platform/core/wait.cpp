#include "platform/core/wait.h"

#include <algorithm>

namespace zp {

void WaitSet::Add(WaitSource* source) {
    if (source == nullptr) return;
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void WaitSet::Remove(WaitSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

int WaitSet::Prepare(std::vector<pollfd>* fds, int timeoutMs) {
    prepared_.clear();
    for (WaitSource* s : sources_) {
        Prepared p{s, -1, s->TimeoutMs()};
        int fd = s->Descriptor();
        short events = fd >= 0 ? s->Events() : short(0);
        if (events != 0) {
            p.fdIndex = long(fds->size());
            fds->push_back(pollfd{fd, events, 0});
        }
        if (p.timeoutMs >= 0)
            timeoutMs = timeoutMs < 0 ? p.timeoutMs : std::min(timeoutMs, p.timeoutMs);
        prepared_.push_back(p);
    }
    return timeoutMs;
}

bool WaitSet::Dispatch(const std::vector<pollfd>& fds) {
    // A timeout that has not yet reached zero has run out only if the wait
    // lasted that long; the source's TimeoutMs then says zero at the next
    // Prepare, and it is called then.
    bool any = false;
    // Copied: a call may add or remove sources, and so prepare anew.
    std::vector<Prepared> due = prepared_;
    for (size_t i = 0; i < due.size(); ++i) {
        short revents = 0;
        if (due[i].fdIndex >= 0 && size_t(due[i].fdIndex) < fds.size())
            revents = fds[size_t(due[i].fdIndex)].revents;
        if (revents == 0 && due[i].timeoutMs != 0) continue;
        // Removed by an earlier call of this round: not called. (Asked of
        // the sources themselves: a call may have waited, and prepared anew.)
        if (std::find(sources_.begin(), sources_.end(), due[i].source) == sources_.end()) continue;
        due[i].source->Ready(revents);
        any = true;
    }
    return any;
}

bool WaitSet::PollAndDispatch(int timeoutMs) {
    if (sources_.empty()) return false;
    std::vector<pollfd> fds;
    int timeout = Prepare(&fds, timeoutMs);
    if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0) return false;
    return Dispatch(fds);
}

}  // namespace zp
