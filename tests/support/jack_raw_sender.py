# Writes raw bytes into JACK through python3-jack-client (JACK's own API, no RtMidi), for
# the MIDI in tests: each line read from stdin, in hexadecimal ("f0 7d 01 02"), becomes
# one JACK MIDI event exactly as written, broken messages included.
# Usage: python3 jack_raw_sender.py CLIENT PORT. Ends at the end of stdin.
import queue
import sys

import jack

client = jack.Client(sys.argv[1], no_start_server=True)
port = client.midi_outports.register(sys.argv[2])
pending = queue.Queue()


@client.set_process_callback
def process(frames):
    port.clear_buffer()
    while True:
        try:
            data = pending.get_nowait()
        except queue.Empty:
            break
        port.write_midi_event(0, data)


with client:
    for line in sys.stdin:
        data = bytes.fromhex(line.strip())
        if data:
            pending.put(data)
