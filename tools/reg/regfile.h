// Reading and writing .reg files, the text format of the Windows registry
// editor: "Windows Registry Editor Version 5.00" (UTF-16LE with a byte-order
// mark as Windows writes it, or UTF-8) and the older "REGEDIT4" (in the
// ANSI code page, CP932 here).
#ifndef ZEPHINE32_TOOLS_REG_REGFILE_H
#define ZEPHINE32_TOOLS_REG_REGFILE_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win32.h"

namespace zpreg {

// One step of an import. Key paths are CP932 bytes below HKEY_CURRENT_USER
// ("" is the root itself); names and data are the bytes to store.
struct RegOp {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    std::string key;
    std::string name;  // "" is the default value
    DWORD type = REG_NONE;
    std::string data;
    int line = 0;
};

struct ParseError {
    int line = 0;
    std::string message;
};

// Takes each step as soon as its line is read; returns false to stop there.
using RegOpSink = std::function<bool(const RegOp&)>;

// Parses file, handing its steps to sink in file order. Returns false with
// the first error and its 1-based line, or when sink stopped it (the
// message is then empty and the line is the step's). The steps before an
// error have been handed over already: a caller that must have all or none
// of them gathers them or undoes them. Never throws on any input.
bool ParseRegFile(std::string_view file, const RegOpSink& sink, ParseError& error);
// Reads up to size bytes of the file into buf: how many (0 at its end), or
// -1 when it cannot be read.
using RegFileReader = std::function<long(char* buf, size_t size)>;
// The same, reading the file a piece at a time: only the line being parsed
// is held, so memory goes with the longest line, not with the file.
bool ParseRegFile(const RegFileReader& read, const RegOpSink& sink, ParseError& error);
// The same, gathering the steps; on an error ops is left empty.
bool ParseRegFile(std::string_view file, std::vector<RegOp>& ops, ParseError& error);

struct ExportKey {
    std::string path;  // CP932, below HKEY_CURRENT_USER; "" for the root
    std::vector<zp::reg::Value> values;
};

// The version 5 text of the keys, in order, as UTF-16LE with a byte-order
// mark and CRLF line ends. Returns false (with a message) when a name holds
// a line break, which the format cannot carry.
bool FormatRegFile(const std::vector<ExportKey>& keys, std::string& file, std::string& error);
// The same in pieces, so an export need not hold every key at once: the
// byte-order mark and header line, then one key after another appended.
std::string RegFileStart();
bool AppendRegKey(const ExportKey& key, std::string& file, std::string& error);

}  // namespace zpreg

#endif  // ZEPHINE32_TOOLS_REG_REGFILE_H
