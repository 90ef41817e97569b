// What a backend's Wait watches besides its own window system. Any service
// that talks to the outside through a descriptor (a message bus, the pipe a
// signal writes to) adds it here, and is called back from Wait when the
// descriptor is ready; nothing polls a source on a timer of its own.
#ifndef ZEPHINE32_PLATFORM_CORE_WAIT_H
#define ZEPHINE32_PLATFORM_CORE_WAIT_H

#include <poll.h>

#include <vector>

namespace zp {

class WaitSource {
  public:
    virtual ~WaitSource() = default;
    // The descriptor to watch, -1 for none (a connection that has closed).
    virtual int Descriptor() const = 0;
    // The poll events wanted before this wait (POLLIN, and POLLOUT while
    // output is held back); 0 leaves the descriptor out.
    virtual short Events() const { return POLLIN; }
    // Milliseconds until the source must be called even with nothing to
    // read (a reply it waits for times out), -1 for never. Asked before
    // every wait, so it may change after each call.
    virtual int TimeoutMs() const { return -1; }
    // The descriptor is ready (`revents` as poll reports it), or the timeout
    // has run out (`revents` 0). Must take what is readable, or the next
    // wait returns at once.
    virtual void Ready(short revents) = 0;
};

// The sources of one backend, in the order they were added. A source is
// not owned: whoever adds it removes it before it goes.
class WaitSet {
  public:
    void Add(WaitSource* source);
    void Remove(WaitSource* source);
    bool empty() const { return sources_.empty(); }

    // Appends one pollfd per source that wants events, and returns the
    // shortest of `timeoutMs` and the sources' timeouts (-1: none).
    int Prepare(std::vector<pollfd>* fds, int timeoutMs);
    // After poll over the pollfds Prepare appended to: calls each ready
    // source, and each whose timeout ran out. True when any was called. A
    // source may remove itself, or another, while called.
    bool Dispatch(const std::vector<pollfd>& fds);
    // Polls the sources alone for up to `timeoutMs` and dispatches them.
    bool PollAndDispatch(int timeoutMs);

  private:
    struct Prepared {
        WaitSource* source;
        long fdIndex;  // into Prepare's pollfds, from its start; -1: none
        int timeoutMs;
    };
    std::vector<WaitSource*> sources_;
    std::vector<Prepared> prepared_;
};

}  // namespace zp

#endif  // ZEPHINE32_PLATFORM_CORE_WAIT_H
