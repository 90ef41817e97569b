// Importing and exporting .reg files of many values with zephine32-reg,
// each run a process of its own into a fresh store. Besides the time, each
// run reports the tool's peak resident memory (peak_rss_mb) next to the
// file's size (file_mb). An import reads its file a line at a time, so its
// memory goes with the longest line (line_mb), not with the file; a value
// larger than the store holds (the 1 GiB line) is refused (refused = 1)
// with its size and the limit.
//
// Another build's tool, for figures side by side:
//   ZP_REG_TOOL_OTHER=/tmp/old/build/tools/reg/zephine32-reg build/bench/registry/registry_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Values come 100 to a key, as exports of real trees have them; every
// tenth is a number, the others short texts. UTF-16, as Windows writes it.
// Written out in pieces: the tool's peak memory is measured from its
// parent's, which must stay small. Returns the file's size.
size_t MakeRegFile(const std::string& path, int values) {
    std::ofstream out(path, std::ios::binary);
    std::string piece = "Windows Registry Editor Version 5.00\r\n\r\n";
    size_t size = 2;
    out << "\xFF\xFE";
    auto flush = [&] {
        std::string wide;
        for (char c : piece) {
            wide += c;
            wide += '\0';
        }
        out << wide;
        size += wide.size();
        piece.clear();
    };
    char line[128];
    for (int i = 0; i < values; ++i) {
        if (i % 100 == 0) {
            std::snprintf(line, sizeof line,
                          "[HKEY_CURRENT_USER\\Software\\Bulk\\Group%03d\\Key%05d]\r\n", i / 10000,
                          i / 100);
            piece += line;
        }
        if (i % 10 == 0)
            std::snprintf(line, sizeof line, "\"Count%02d\"=dword:%08x\r\n", i % 100, i);
        else
            std::snprintf(line, sizeof line, "\"Value%02d\"=\"text for the value %07d ok\"\r\n",
                          i % 100, i);
        piece += line;
        if (piece.size() > 65536) flush();
    }
    flush();
    return size;
}

// Runs the tool with XDG_CONFIG_HOME=home; returns its exit status and
// adds its peak resident set to peakKb.
int RunTool(const std::string& home, const std::vector<std::string>& args, long& peakKb,
            const std::string& errPath = "", std::string tool = ZP_REG_TOOL) {
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home, "LC_ALL=C.UTF-8"};
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    peakKb = std::max(peakKb, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool to measure: this build's, or ZP_REG_TOOL_OTHER's.
std::string ToolUnderTest() {
    const char* other = std::getenv("ZP_REG_TOOL_OTHER");
    return other && *other ? other : ZP_REG_TOOL;
}

struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/zp-registry-bench-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_Import(benchmark::State& state) {
    Scratch scratch;
    std::string file = scratch.dir + "/in.reg";
    size_t bytes = MakeRegFile(file, int(state.range(0)));
    long peakKb = 0;
    int run = 0;
    for (auto _ : state) {
        std::string home = scratch.dir + "/home" + std::to_string(run++);
        if (RunTool(home, {"import", file}, peakKb, "", ToolUnderTest()) != 0)
            state.SkipWithError("import failed");
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        state.ResumeTiming();
    }
    state.counters["file_mb"] = double(bytes) / (1 << 20);
    state.counters["peak_rss_mb"] = double(peakKb) / 1024;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Import)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1160000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One key, then one text value on a line of `mb` MiB, then a short one.
// Written in pieces, never held whole.
size_t MakeLongLineFile(const std::string& path, long mb) {
    std::ofstream out(path, std::ios::binary);
    out << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Long]\r\n"
           "\"long\"=\"";
    std::string piece(1 << 20, 'x');
    for (long i = 0; i < mb; ++i) out << piece;
    out << "\"\r\n\"after\"=dword:00000001\r\n";
    return size_t(out.tellp());
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ImportLongLine(benchmark::State& state) {
    Scratch scratch;
    std::string file = scratch.dir + "/long.reg", err = scratch.dir + "/err";
    size_t bytes = MakeLongLineFile(file, long(state.range(0)));
    long peakKb = 0;
    int run = 0, status = 0;
    for (auto _ : state) {
        std::string home = scratch.dir + "/home" + std::to_string(run++);
        status = RunTool(home, {"import", file}, peakKb, err, ToolUnderTest());
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        state.ResumeTiming();
    }
    std::string said = Slurp(err);
    bool refused = status != 0 && said.find(" bytes, more than") != std::string::npos;
    if (status != 0 && !refused) state.SkipWithError(("import failed: " + said).c_str());
    if (refused) std::fprintf(stderr, "%s", said.c_str());
    state.counters["file_mb"] = double(bytes) / (1 << 20);
    state.counters["line_mb"] = double(state.range(0));
    state.counters["peak_rss_mb"] = double(peakKb) / 1024;
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_ImportLongLine)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_Export(benchmark::State& state) {
    Scratch scratch;
    std::string file = scratch.dir + "/in.reg", home = scratch.dir + "/home";
    MakeRegFile(file, int(state.range(0)));
    long peakKb = 0;
    if (RunTool(home, {"import", file}, peakKb) != 0) state.SkipWithError("import failed");
    peakKb = 0;
    for (auto _ : state)
        if (RunTool(home, {"export", "HKCU\\Software", scratch.dir + "/out.reg", "/y"}, peakKb) !=
            0)
            state.SkipWithError("export failed");
    state.counters["peak_rss_mb"] = double(peakKb) / 1024;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Export)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
