#!/usr/bin/env bash
# Records browser_fetch.pcap: a browser-like client (curl with a browser's headers) opens a page,
# then fetches the video it embeds, from a local server on 127.0.0.1:8080. Runs as root in a
# private network namespace, so nothing but its own loopback is captured.
# Needs: dumpcap (Debian package wireshark-common, comes with tshark), curl, python3.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/browser_fetch.pcap
if [ "${1:-}" != "--inside" ]; then
  exec unshare -n "$0" --inside
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/server.py" <<'PY'
import http.server
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        if self.path == "/watch/cats.html":
            body, kind = b"<html><head><title>Cats</title></head><body><video src='/media/cat.mp4'></video></body></html>", "text/html; charset=utf-8"
        elif self.path == "/media/cat.mp4":
            body, kind = bytes(range(256)) * 12, "video/mp4"
        else:
            self.send_error(404); return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
http.server.ThreadingHTTPServer(("127.0.0.1", 8080), H).serve_forever()
PY
python3 "$work/server.py" &
dumpcap -q -P -i lo -f tcp -w "$work/cap.pcap" &
sleep 2

agent="Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0"
curl -s -o /dev/null -A "$agent" -H "Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.8" \
  -H "Accept-Language: en-US,en;q=0.5" -H "Accept-Encoding: identity" -H "Connection: keep-alive" \
  http://127.0.0.1:8080/watch/cats.html
curl -s -o /dev/null -A "$agent" -H "Accept: video/webm,video/ogg,video/*;q=0.9,*/*;q=0.5" \
  -H "Accept-Language: en-US,en;q=0.5" -H "Accept-Encoding: identity" -H "Connection: keep-alive" \
  -e http://127.0.0.1:8080/watch/cats.html -b "sid=42; theme=dark" \
  http://127.0.0.1:8080/media/cat.mp4
sleep 2
kill -INT %2
wait %2 || true
cp "$work/cap.pcap" "$out"
echo "wrote $out"
