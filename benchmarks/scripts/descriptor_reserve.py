#!/usr/bin/env python3
# A server process under a low open-file limit beside connections that send nothing: starts the
# server (any build) with soft and hard limit LIMIT, logs in the honest client of the front-door
# benchmarks, opens SILENT connections from addresses of their own that never send a byte
# (held: each left closed once the server closes it; reopen: opened again at once), then times a
# fresh HTTPS request and a plain-HTTP request (answered with the redirect to TLS) one after the
# other, and the honest client's TLS logins for 20 s. Prints the server's descriptors, its lines
# about the reserve, the pool's bound and pauses, the results (LOGINS_OK LOGINS_ATTEMPTED ...,
# see sorbel_front_door_bench_client) and how long a request takes once the silent connections
# are gone. The server listens on 127.0.0.1 only, with its storage in a temporary folder.
#
# Usage: benchmarks/scripts/descriptor_reserve.py SERVER LIMIT SILENT held|reopen [PORT]
import os, resource, select, shutil, socket, subprocess, sys, tempfile, threading, time
server_program, limit, silent, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 56611
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
client_program = os.path.join(root, 'build/release/benchmarks/sorbel_front_door_bench_client')
# The silent connections are this process's descriptors.
hard_limit = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (hard_limit if 0 <= hard_limit < 20000 else 20000, hard_limit))
folder = tempfile.mkdtemp()
log_path = os.path.join(folder, 'server.out')
starts = 0

def start_server(*extra, lim=None):
    log = open(log_path, 'a')
    cmd = [server_program, '--listen', f'127.0.0.1:{port}', '--storage-dir', os.path.join(folder, 'storage')] + list(extra)
    if lim:
        cmd = ['prlimit', f'--nofile={lim}:{lim}', '--'] + cmd
    p = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 120
    while time.time() < deadline:
        time.sleep(0.2)
        if open(log_path, errors='replace').read().count('TcpListener is waiting') >= starts + 1:
            return p
    p.kill(); sys.exit('no start')

def log_lines(word):
    return [l.strip() for l in open(log_path, errors='replace') if word in l]

first = start_server('--create-admin', '--username', 'member1', '--password', 'pw1')
first.terminate(); first.wait(60)
starts = 1
t0 = time.time()
server = start_server('--create-admin', '--username', 'member2', '--password', 'pw2', lim=limit)
fds = lambda: len(os.listdir(f'/proc/{server.pid}/fd'))
print(f'limit {limit}: server descriptors at start {fds()}; reserve lines: {log_lines("leaves a reserve")} {log_lines("protocol detection at once")}', flush=True)
honest = subprocess.Popen([client_program, 'honest', str(port), '1', '2'], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
def line_of(p, prefix):
    while True:
        l = p.stdout.readline()
        if not l: return None
        l = l.decode().strip()
        if l.startswith(prefix): return l
print('honest:', line_of(honest, 'ready'), 'server descriptors', fds(), flush=True)

stop = False
socks = {}
closed_by_server = 0
def open_one(i):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((f'127.1.{1 + i // 200}.{1 + i % 200}', 0))
    s.setblocking(False)
    try: s.connect(('127.0.0.1', port))
    except BlockingIOError: pass
    socks[s.fileno()] = (s, i)
for i in range(silent):
    open_one(i)
def watch():
    global closed_by_server
    while not stop:
        poller = select.poll()
        for fd in list(socks.keys()):
            poller.register(fd, select.POLLIN)
        r = [fd for fd, _ in poller.poll(200)]
        for fd in r:
            if fd not in socks: continue
            s, i = socks.pop(fd)
            try: data = s.recv(10)
            except OSError: data = b''
            closed_by_server += 1
            s.close()
            if mode == 'reopen' and not stop:
                open_one(i)
threading.Thread(target=watch, daemon=True).start()
time.sleep(1)
print(f'{silent} silent sockets ({mode}); server descriptors {fds()}', flush=True)

def timed(cmd):
    s = time.time()
    r = subprocess.run(cmd, capture_output=True, text=True)
    return f'{time.time()-s:.2f}s code={r.stdout.strip()!r}'
res = {}
def curl(name, url):
    res[name] = timed(['curl', '-sk', '-o', '/dev/null', '-w', '%{http_code}', '--max-time', '60', url])
ts = [threading.Thread(target=curl, args=('https', f'https://127.0.0.1:{port}/')),
      threading.Thread(target=curl, args=('redirect', f'http://127.0.0.1:{port}/'))]
honest.stdin.write(b'begin\n'); honest.stdin.flush()
for t in ts:
    t.start(); t.join()
print('fresh requests under exhaustion:', res, flush=True)
time.sleep(max(0, 20 - 0))
honest.stdin.write(b'end\n'); honest.stdin.flush()
print('logins under exhaustion:', line_of(honest, 'result'), flush=True)
print(f'closed by server so far {closed_by_server}; pause lines {len(log_lines("accepting pauses"))} resume lines {len(log_lines("Accepting connections again"))}', flush=True)
stop = True
time.sleep(0.5)
for s, i in list(socks.values()): s.close()
socks.clear()
time.sleep(2)
print('after release: https', timed(['curl', '-sk', '-o', '/dev/null', '-w', '%{http_code}', '--max-time', '60', f'https://127.0.0.1:{port}/']), flush=True)
time.sleep(1)
for l in log_lines('pauses') + log_lines('Accepting connections again') + log_lines('open-file limit'):
    print('  log:', l[:220])
honest.stdin.close(); honest.wait(30)
server.terminate(); print('exit', server.wait(60))
shutil.rmtree(folder, ignore_errors=True)
