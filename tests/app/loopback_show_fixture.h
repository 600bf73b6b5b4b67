// A window whose show reaches a receiver on loopback: the adapter list holds one stage
// adapter at 127.0.0.1, and each cue sends a note-on and "/cue/NUMBER" through port
// table entry 0 (the local host) to the receiver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "scripted_adapter_source.h"
#include "setup/network_adapters.h"
#include "udp_receiver.h"

namespace kalvero::test {

class LoopbackShowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(receiver.ok());
        auto source = std::make_unique<ScriptedAdapterSource>();
        source->records = {
            {"stage", "stage", IF_TYPE_ETHERNET_CSMACD, 0, IF_OPER_STATUS_UP, "127.0.0.1", "255.0.0.0"}};
        SetNetworkAdapterSource(std::move(source));
    }
    void TearDown() override {
        AppTest::TearDown();  // the window closes what it opened
        TheLiveOutputs().CloseNetwork();
        TheLiveOutputs().SetMidiInBackend(nullptr);
        SetNetworkAdapterSource(nullptr);
    }

    CueRecord Cue(std::uint32_t number, std::uint32_t autoTime) {
        CueRecord cue = NoteCue(number, autoTime);
        cue.osc[0] = {1, receiver.port(), OSC_PORT_LOCALHOST, {}};
        StoreFieldText(cue.osc[0].command, kOscCommandSize, kOscCommandSize - 1,
                       "/cue/" + std::to_string(number));
        return cue;
    }

    // Every datagram that has reached the receiver so far.
    std::vector<std::string> Received() {
        std::vector<std::string> datagrams;
        while (auto d = receiver.Receive(0)) datagrams.push_back(d->bytes);
        return datagrams;
    }

    UdpReceiver receiver{"127.0.0.1"};
};

}  // namespace kalvero::test
