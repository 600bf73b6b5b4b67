# Sends MIDI messages through mido on a JACK output port of its own, for the MIDI in
# integration test: each line read from stdin is one message in hexadecimal bytes
# ("92 3c 64"). Usage: python3 mido_sender.py CLIENT PORT. Prints "ready" once the
# port is there; ends at the end of stdin.
import sys

import mido

backend = mido.Backend('mido.backends.rtmidi', api='UNIX_JACK')
with backend.open_output(sys.argv[2], client_name=sys.argv[1]) as port:
    print('ready', flush=True)
    for line in sys.stdin:
        data = bytes.fromhex(line.strip())
        if data:
            port.send(mido.Message.from_bytes(list(data)))
