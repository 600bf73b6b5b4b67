// Runs the kvo program on show files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "test_support.h"

namespace kalvero {

// The temporary folder lives as long as one test, since GoogleTest builds a new fixture object for
// each, so file names may repeat between tests.
class KvoTest : public ::testing::Test {
protected:
    test::RunResult Kvo(std::vector<std::string> args, const std::string& input = {}) {
        // execv gets this vector as argv, so the program's path must come first.
        args.insert(args.begin(), KVO_PATH);
        return test::RunProgram(args, input);
    }

    // A show with two cues, an accented name and a non-default port table.
    std::string MakeShow() {
        ShowHeader header;
        SetShowHeaderDefaults(header);
        header.oscPorts[0] = 8000;
        header.oscPorts[1] = 9000;
        header.oscPortFlags[1] = OSC_PORT_LOCALHOST;
        StoreFieldText(header.channelNames[0], 16, 8, "Lumi\xE8re");
        CueTable table;
        EXPECT_TRUE(table.Allocate());
        CueRecord a = MakeDefaultCue(10);
        // The literal is split after \xE9 because the e that follows is a hexadecimal digit and
        // would extend the escape; the r after \xE8 above is not one.
        StoreFieldText(a.name, sizeof a.name, 61,
                       "Entr\xE9"
                       "e \"public\"");
        a.autoTime = 25;
        a.midi[0] = {1, 2, 0x90, 60, 100};
        a.osc[0] = {1, 8000, OSC_PORT_BROADCAST, {}};
        StoreFieldText(a.osc[0].command, 80, 77, "/cue/1");
        table.Insert(a);
        table.Insert(MakeDefaultCue(20));
        const std::string path = dir.File("show.kvo");
        EXPECT_TRUE(WriteShowFile(path, header, table, true));
        return path;
    }

    test::TempDir dir;
};

}  // namespace kalvero
