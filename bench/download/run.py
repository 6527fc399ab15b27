#!/usr/bin/env python3
"""Download benchmark: our one-part and four-part downloads against curl and aria2c.

Starts nginx on 127.0.0.1 (a free port) serving a file of random bytes, once with a
per-connection rate limit and once without, and in each mode runs
  curl -o                  against our one-part download, and
  aria2c -x4 -s4           against our four-part download.
Every result is checked against the source's SHA-256. The tools take turns in every round
(interleaved rounds), all pinned with taskset to the same cores (four connections are parallel
work), nginx to others; prints medians of wall time and CPU seconds per GiB with their spread
(min-max), the machine's load over the runs, and the ratios with the marks:
  rate-limited: one part within 1.05x of curl, four parts no slower than aria2c and at least
                0.98 of four connections' limit, four parts at least 3.5x faster than one;
  unlimited:    CPU seconds per GiB: one part at most curl's, four parts at most 0.75 of
                aria2c's; four parts' wall time at most 0.35 of aria2c's.

Usage: bench/download/run.py [--build build] [--size-mib 512] [--rate 16m] [--rounds 7]
                             [--limited-rounds 3] [--cores 0-3] [--server-cores 4-7]
Installs nginx, curl and aria2c (bench/packages.txt) when missing; needs the built
bench_download. Not part of the tests: it takes a few minutes and ~2 GiB of disk.
"""
import argparse
import hashlib
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

GIB = 1 << 30
TOOLS = ("curl", "ours-1", "aria2c", "ours-4")


def rate_bytes(text):
    """nginx's limit_rate in bytes per second ("16m" is 16 MiB/s)."""
    scale = {"k": 1 << 10, "m": 1 << 20}.get(text[-1:].lower(), 1)
    return int(text.rstrip("kKmM")) * scale


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            h.update(chunk)
    return h.hexdigest()


def run_measured(argv):
    """Runs argv to its end; returns (wall seconds, stdout)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.monotonic() - start
    if proc.returncode != 0:
        name = argv[3] if argv[0] == "taskset" else argv[0]
        raise RuntimeError(f"{name} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return wall, out.decode(errors="replace")


class ChildCpu:
    """CPU seconds (user + system) that finished children used, between two reads."""

    def __init__(self):
        self.last = self.now()

    @staticmethod
    def now():
        u = resource.getrusage(resource.RUSAGE_CHILDREN)
        return u.ru_utime + u.ru_stime

    def take(self):
        now = self.now()
        used, self.last = now - self.last, now
        return used


NGINX_CONF = """
daemon off;
worker_processes 2;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log warn;
{user}
events {{ worker_connections 256; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path {work}/tmp/body;
    proxy_temp_path {work}/tmp/proxy;
    fastcgi_temp_path {work}/tmp/fastcgi;
    uwsgi_temp_path {work}/tmp/uwsgi;
    scgi_temp_path {work}/tmp/scgi;
    types {{ }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port};
        root {work}/www;
        location /limited/ {{
            alias {work}/www/;
            limit_rate {rate};
        }}
    }}
}}
"""


def start_nginx(work, port, rate, cores):
    os.makedirs(f"{work}/tmp", exist_ok=True)
    user = "user root root;" if os.geteuid() == 0 else ""
    with open(f"{work}/nginx.conf", "w") as f:
        f.write(NGINX_CONF.format(work=work, port=port, rate=rate, user=user))
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    proc = subprocess.Popen(["taskset", "-c", cores, nginx, "-p", work, "-e", f"{work}/nginx-error.log",
                             "-c", f"{work}/nginx.conf"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    raise RuntimeError("nginx did not start; see " + f"{work}/nginx-error.log")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--size-mib", type=int, default=512)
    ap.add_argument("--rate", default="16m", help="nginx limit_rate per connection")
    ap.add_argument("--rounds", type=int, default=7, help="interleaved rounds of the unlimited runs")
    ap.add_argument("--limited-rounds", type=int, default=3, help="interleaved rounds of the limited runs")
    ap.add_argument("--work", default=None, help="folder for the files (default: a new one in /tmp)")
    ap.add_argument("--cores", default="0-3", help="cores of the downloads, ours and the tools' alike")
    ap.add_argument("--server-cores", default="4-7", help="cores of nginx")
    args = ap.parse_args()
    # The peers and the server it measures with (nginx, curl, aria2).
    subprocess.run([os.path.join(root, "scripts", "install-deps"),
                    os.path.join(root, "bench", "packages.txt")], check=True)

    ours = os.path.join(args.build, "bench", "download", "bench_download")
    for tool in (ours, shutil.which("curl"), shutil.which("aria2c")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"missing: {tool or 'curl/aria2c'}")

    work = tempfile.mkdtemp(prefix="vz-bench-download-", dir=args.work)
    os.chmod(work, 0o755)
    os.makedirs(f"{work}/www")
    src = f"{work}/www/media.bin"
    with open(src, "wb") as f:
        for _ in range(args.size_mib):
            f.write(os.urandom(1 << 20))
    size = os.path.getsize(src)
    want = sha256(src)
    port = free_port()
    nginx = start_nginx(work, port, args.rate, args.server_cores)
    pin = ["taskset", "-c", args.cores]
    loads = []
    cpu = ChildCpu()

    def out_dir(name):
        d = f"{work}/out-{name}"
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        return d

    def measure(name, url):
        d = out_dir(name)
        loads.append(os.getloadavg()[0])
        cpu.take()
        parts_wall = None
        if name == "curl":
            wall, _ = run_measured(pin + ["curl", "-s", "-f", "-o", f"{d}/media.bin", url])
            got = f"{d}/media.bin"
        elif name == "aria2c":
            wall, _ = run_measured(pin + ["aria2c", "-x4", "-s4", "-q", "--allow-overwrite=true",
                                    "--auto-file-renaming=false", "-d", d, "-o", "media.bin", url])
            got = f"{d}/media.bin"
        else:
            parts = "1" if name == "ours-1" else "4"
            wall, out = run_measured(pin + [ours, url, parts, d])
            got = out.split("file=", 1)[1].strip()
            parts_wall = float(out.split("parts=", 1)[1].split()[0])
        used = cpu.take()
        ok = os.path.getsize(got) == size and sha256(got) == want
        shutil.rmtree(d, ignore_errors=True)
        if not ok:
            raise RuntimeError(f"{name}: the downloaded file differs from the source")
        return wall, used, parts_wall

    # Every round runs each tool once, in turn, so a change in the machine's load falls on all
    # of them alike; the figures are medians over the rounds, with their spread.
    runs = {}
    try:
        base = f"http://127.0.0.1:{port}"
        for mode, url, rounds in (("limited", f"{base}/limited/media.bin", args.limited_rounds),
                                  ("unlimited", f"{base}/media.bin", args.rounds)):
            for _ in range(rounds):
                for name in TOOLS:
                    runs.setdefault((mode, name), []).append(measure(name, url))
    finally:
        nginx.terminate()
        nginx.wait()
        shutil.rmtree(work, ignore_errors=True)

    gib = size / GIB
    rate = rate_bytes(args.rate)

    def med(mode, name, what):
        return statistics.median(r[what] for r in runs[(mode, name)])

    def spread(mode, name, what, scale=1.0):
        values = [r[what] * scale for r in runs[(mode, name)]]
        return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"

    print(f"file: {size >> 20} MiB; rate limit per connection: {args.rate}; interleaved rounds: "
          f"{args.limited_rounds} limited, {args.rounds} unlimited; every result matched the "
          f"source's SHA-256")
    print(f"load average (1 min) {min(loads):.1f}-{max(loads):.1f} over the runs; "
          f"{os.cpu_count()} CPUs; downloads on cores {args.cores}, nginx on {args.server_cores}")
    print("median (min-max) over the rounds")
    print(f"{'mode':10} {'tool':8} {'wall s':>20} {'CPU s/GiB':>20} {'parts done s':>20}")
    for (mode, name) in runs:
        parts_text = spread(mode, name, 2) if name.startswith("ours") else ""
        print(f"{mode:10} {name:8} {spread(mode, name, 0):>20} {spread(mode, name, 1, 1 / gib):>20} "
              f"{parts_text:>20}")
    print("(parts done: until the last part ended; the rest of our wall time is the build)")

    marks = []
    r1 = med("limited", "ours-1", 0) / med("limited", "curl", 0)
    r4 = med("limited", "ours-4", 0) / med("limited", "aria2c", 0)
    speedup = med("limited", "ours-1", 0) / med("limited", "ours-4", 0)
    of_limit = size / med("limited", "ours-4", 0) / (4 * rate)
    marks.append((f"rate-limited: one part / curl time = {r1:.3f} (<= 1.05)", r1 <= 1.05))
    marks.append((f"rate-limited: four parts / aria2c time = {r4:.3f} (<= 1.0)", r4 <= 1.0))
    marks.append((f"rate-limited: four parts reach {of_limit:.3f} of four connections' limit "
                  f"(>= 0.98)", of_limit >= 0.98))
    marks.append((f"rate-limited: one part / four parts time = {speedup:.2f} (>= 3.5)", speedup >= 3.5))
    for ours_name, peer, mark in (("ours-1", "curl", 1.0), ("ours-4", "aria2c", 0.75)):
        a, b = med("unlimited", ours_name, 1) / gib, med("unlimited", peer, 1) / gib
        marks.append((f"unlimited: {ours_name} CPU {a:.2f} s/GiB vs {peer} {b:.2f} s/GiB "
                      f"(ratio {a / b:.2f}, <= {mark})", a / b <= mark))
    w4 = med("unlimited", "ours-4", 0) / med("unlimited", "aria2c", 0)
    marks.append((f"unlimited: four parts / aria2c time = {w4:.2f} (<= 0.35)", w4 <= 0.35))
    print(f"unlimited CPU, four parts / curl = "
          f"{med('unlimited', 'ours-4', 1) / med('unlimited', 'curl', 1):.2f}, "
          f"one part / aria2c = {med('unlimited', 'ours-1', 1) / med('unlimited', 'aria2c', 1):.2f}")
    print(f"unlimited time ratio: one part / curl = "
          f"{med('unlimited', 'ours-1', 0) / med('unlimited', 'curl', 0):.2f}")
    failed = 0
    for text, ok in marks:
        print(("PASS " if ok else "MISS ") + text)
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
