// Recovery copies: a modified show is copied into the user's state folder
// ($XDG_STATE_HOME/kalvero/, by default ~/.local/state/kalvero/) a short while after
// each edit and when the session ends by a signal, never over the show itself, so that
// a crash, a power cut or a logout costs at most the last few seconds of work. A show
// saved or closed normally leaves no copy behind.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "show/cue_table.h"
#include "show/show_records.h"

namespace kalvero {

// The folder that holds the copies (not made by this call); empty when neither
// $XDG_STATE_HOME (absolute) nor a home folder can be found.
std::string RecoveryFolder();

// Where the copy of the show at showPath goes: a show file named after the show and a
// digest of its full path, beside a file "<same name>.path" that names the show.
std::string RecoveryCopyPath(const std::string& showPath);

// Writes the copy of the show at showPath (the folder made with private rights, the
// copy readable by its owner only). False when it could not be written.
bool WriteRecoveryCopy(const std::string& showPath, const ShowHeader& header, const CueTable& table);

struct RecoveryCopy {
    std::string showPath;  // the show it is a copy of
    std::string copyPath;  // the copy, a show file
    timespec written{};    // when the copy was written
};

// The copy of the show at showPath, when there is one that is not older than the show
// file on disk (a show saved since, by whatever program, makes its copy stale).
std::optional<RecoveryCopy> FindRecoveryCopy(const std::string& showPath);

// The most recently written copy in the folder that is not older than its show.
std::optional<RecoveryCopy> NewestRecoveryCopy();

// Removes the copy of the show at showPath, and the folders the copies made that are
// then empty.
void DiscardRecoveryCopy(const std::string& showPath);

}  // namespace kalvero
