// A show as JSON text, as `kvo dump` writes it and `kvo load` reads it back. Texts are
// UTF-8. The bytes a text field holds after its end and the header's reserved bytes
// appear, in hexadecimal, only where they are not zero: an ordinary dump stays
// readable, and every dump still gives back its show file byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "show/cue_table.h"
#include "show/show_records.h"
#include "tools/terminal_text.h"

namespace kalvero {

// The whole show as JSON.
std::string ShowToJson(const ShowHeader& header, const CueTable& table);

// Reads JSON as ShowToJson writes it into header and table (allocated). Every member
// is required except the tails, "reserved", "extensions" and the extension block's
// fields after the first three (written only when not zero; their bytes may instead come
// in the block's "reserved" run, as older dumps give them, but not in both places); an
// address is dotted text and a MIDI GO kind its name; unknown or repeated
// members, values out of range and texts that do not fit their field or Windows-1252
// are refused. The cues go into the table in the order given, as a show file holds
// them, so every show the file reader opens comes back from its dump. On failure
// `error` names the JSON path (or the line and column of a syntax error) and the
// reason, quoting at most 60 characters of the input, and header and table may hold
// part of the show.
bool ShowFromJson(std::string_view json, ShowHeader& header, CueTable& table, std::string& error);

}  // namespace kalvero
