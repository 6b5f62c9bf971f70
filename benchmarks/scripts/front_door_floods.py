#!/usr/bin/env python3
# Every attack at once against a server process of any build (the sanitizer build included,
# which the benchmarks do not run): for SECONDS, 500 addresses each reopening a connection with a
# whole ClientHello every 800 ms, 500 reopening one that sends 0x16 every 400 ms, junk from a
# fresh address per connection at 1,000/s and plain GETs from 2,000 addresses (kept-alive, each a
# second; FLOOD_GETS=pileup: 2,000/s held open and never read), with the honest client of the
# front-door benchmarks beside them. Prints the honest client's result lines (baseline, attack,
# after: LOGINS_OK LOGINS_ATTEMPTED ...), the floods' results, and each second the listening
# socket's accept queue as `ss -ltn` shows it (Recv-Q/Send-Q), the server's CPU time and its
# descriptors; at the end how many samples found the queue full.
#
# Usage: benchmarks/scripts/front_door_floods.py [server program] [seconds]
# (default: the release build's server, 60 s). The clients are the release build's
# sorbel_front_door_bench_client. The server listens on 127.0.0.1 only, with its storage in a
# temporary folder; SORBEL_BENCH_SHOW_FAILURES=1 tells why each failed login failed.
import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
server_program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    root, 'build/release/sorbel_server/sorbel_server_app/sorbel_server')
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
client_program = os.path.join(root, 'build/release/benchmarks/sorbel_front_door_bench_client')
port = int(os.environ.get('PORT', '56543'))
folder = tempfile.mkdtemp()
environment = dict(os.environ)
environment.setdefault('ASAN_OPTIONS', 'detect_leaks=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0')
log_path = os.path.join(folder, 'server.out')


def start_server(*extra):
    log = open(log_path, 'a')
    process = subprocess.Popen([server_program, '--listen', f'127.0.0.1:{port}', '--storage-dir',
                                os.path.join(folder, 'storage')] + list(extra),
                               stdout=log, stderr=subprocess.STDOUT, env=environment)
    deadline = time.time() + 120
    while time.time() < deadline:
        time.sleep(0.2)
        with open(log_path, errors='replace') as text:
            if text.read().count('TcpListener is waiting') >= starts + 1:
                return process
    process.kill()
    sys.exit('the server did not start')


def line_of(process, prefix):
    while True:
        line = process.stdout.readline()
        if not line:
            return None
        line = line.decode().strip()
        if line.startswith(prefix):
            return line


# The pinger "member1" and the logins of "member2" (passwords "pw1", "pw2"): the first start
# creates one and ends, the second creates the other and serves.
starts = 0
first = start_server('--create-admin', '--username', 'member1', '--password', 'pw1')
first.terminate()
first.wait(60)
starts = 1
server = start_server('--create-admin', '--username', 'member2', '--password', 'pw2')
honest = subprocess.Popen([client_program, 'honest', str(port), '1', '2'], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
if line_of(honest, 'ready') != 'ready':
    sys.exit('the honest client did not log in')


def phase(length, each_second=None):
    honest.stdin.write(b'begin\n')
    honest.stdin.flush()
    start = time.time()
    while time.time() - start < length:
        time.sleep(1)
        if each_second:
            each_second(time.time() - start)
    honest.stdin.write(b'end\n')
    honest.stdin.flush()
    return line_of(honest, 'result')


print('baseline:', phase(10), flush=True)
gets = ('pileup', 250000, 2000, 2000, 0) if os.environ.get('FLOOD_GETS') == 'pileup' \
    else ('keepalive', 250000, 2000, 1, 1000)
floods = [('hello', ('hello-reopen', 240000, 500, 1, 800)), ('byte', ('tlsbyte-reopen', 245000, 500, 1, 400)),
          ('junk', ('junk', 300000, 0, 1000, 0)), ('get', gets)]
hostiles = []
for name, (mode, first_address, addresses, rate, hold) in floods:
    process = subprocess.Popen([client_program, mode, str(port), str(first_address), str(addresses), str(rate),
                                str(seconds + 10), str(hold), '2', '4000'],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if line_of(process, 'armed') != 'armed':
        sys.exit(f'the {name} flood did not start')
    hostiles.append((name, process))
for _, process in hostiles:
    process.stdin.write(b'go\n')
    process.stdin.flush()

samples = []


def sample(at):
    lines = subprocess.run(['ss', '-ltn', f'sport = :{port}'], capture_output=True, text=True).stdout.splitlines()
    queued, backlog = (lines[1].split()[1:3] if len(lines) > 1 else ['-1', '-1'])
    fields = open(f'/proc/{server.pid}/stat').read().rsplit(')', 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    descriptors = len(os.listdir(f'/proc/{server.pid}/fd'))
    samples.append((int(queued), int(backlog)))
    print(f't={at:5.1f}s accept queue {queued}/{backlog} cpu {cpu:.1f}s descriptors {descriptors}', flush=True)


print('attack:', phase(seconds, sample), flush=True)
for _, process in hostiles:
    process.stdin.write(b'stop\n')
    process.stdin.flush()
for name, process in hostiles:
    print(name, line_of(process, 'result'), flush=True)
    process.stdin.close()
full = sum(1 for queued, backlog in samples if queued >= backlog > 0)
print(f'accept queue: most {max(q for q, _ in samples)}, full in {full} of {len(samples)} samples', flush=True)
time.sleep(2)
sample(seconds + 2)
print('after:', phase(10), flush=True)
honest.stdin.close()
server.terminate()
print('server exit code', server.wait(60))
shutil.rmtree(folder, ignore_errors=True)
