#include "output/cue_firing.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

#include "output/midi_output.h"
#include "output/osc_output.h"
#include "show/cue_table.h"

namespace kalvero {

void FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc,
             ActivityIndicator* midiIndicator, ActivityIndicator* oscIndicator) {
    CueRecord cue;
    if (!table.Get(index, cue)) return;  // an index outside the table sends nothing

    if (midi.IsOpen()) {
        bool signalled = false;
        for (const MidiSlot& slot : cue.midi) {
            if (slot.enabled == 0) continue;
            midi.Send(slot);
            if (!signalled) {
                signalled = true;
                if (midiIndicator != nullptr) midiIndicator->Signal();
            }
        }
    }

    if (osc.HasSocket()) {
        bool signalled = false;
        for (const OscSlot& slot : cue.osc) {
            if (slot.enabled == 0 || slot.port == 0) continue;
            osc.SendSlot(slot);
            if (!signalled) {
                signalled = true;
                if (oscIndicator != nullptr) oscIndicator->Signal();
            }
        }
    }
}

void WaitPumping(int milliseconds) {
    const int ms = milliseconds < 0 ? 0 : milliseconds;
    // A thread without an event dispatcher (one not started by Qt) has nothing to
    // dispatch: it just waits.
    if (QCoreApplication::instance() == nullptr || QAbstractEventDispatcher::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

}  // namespace kalvero
