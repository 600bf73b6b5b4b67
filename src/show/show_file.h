// The show file (*.kvo): the header, a 32-bit cue count and the cue records, byte for
// byte as they lie in memory. 548 + 968 x count bytes; nothing else.
#pragma once

#include <string>

#include "show/cue_table.h"
#include "show/show_records.h"

namespace kalvero {

inline constexpr long kShowFileHeaderBytes = sizeof(ShowHeader) + 4;

enum class ShowFileError {
    None,
    CannotOpen,
    ReadFailed,
    CountOutOfRange,
    NotShowFile,
    UnsupportedVersion,
    CloseFailed,
    CannotCreate,
    WriteFailed,
    FlushFailed,
    ReplaceFailed,
    NotWritable,
    NameTooLong,
    NotRegularFile,
    UntrustedLink,
};

// A short English phrase naming the reason, for tools and logs.
const char* ShowFileErrorText(ShowFileError error);

// Writes the header, the count and (withCues) the records. The new content goes to
// a temporary file in the same folder that is flushed and then renamed over path,
// so a failure at any point leaves an existing file at path as it was. A symbolic
// link stays and its target is written (created when missing), except a link of
// another user in a sticky folder that everyone may write, unless it belongs to the
// folder's owner: that one is refused (UntrustedLink), wherever it is along the path.
// A new file gets what any new file gets there (the umask or the folder's default
// access control list); a replaced file keeps its permissions, owner, group, access
// control list and other extended attributes. A file the caller may not write is
// refused. Where a new file could not carry all of that (another owner or group the
// caller may not give it, an attribute that cannot be copied), where the file has more
// than one name (hard links), or where only the folder may not be written or the file
// may not be replaced in it (a sticky folder), the existing file is written in place
// instead, which is not atomic.
// reason: the system's error number behind the failure, 0 where there is none to give.
bool WriteShowFile(const std::string& path, const ShowHeader& header, const CueTable& table, bool withCues,
                   ShowFileError* error = nullptr, int* reason = nullptr);

// Reads and checks a show file into header and table (which the caller has cleared).
// On failure the header keeps its content and the table stays empty. Anything that is
// not a regular file (a FIFO, a device, a folder) is refused before it is opened.
bool ReadShowFile(const std::string& path, ShowHeader& header, CueTable& table,
                  ShowFileError* error = nullptr);

}  // namespace kalvero
