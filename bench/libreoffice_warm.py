#!/usr/bin/python3
"""LibreOffice's warm work, timed inside one running soffice: starts soffice
headless listening on a pipe (`--accept`, its own profile and home), talks to
it through UNO (Debian's python3-uno) and times only the work asked for, with
no start-up in it. Prints the milliseconds as JSON.

    bench/libreoffice_warm.py recalc WORKBOOK [RUNS]
        loads the workbook hidden, then times calculateAll() (every formula
        evaluated again), best of RUNS: {"load", "recalc", "runs"}
    bench/libreoffice_warm.py convert FILTER OUT_EXT FILE [RUNS]
        converts FILE as `--convert-to` would (load hidden, store with the
        export FILTER, e.g. writer_pdf_Export, calc_pdf_Export, Text - txt -
        csv (StarCalc)), once to warm the process up, then RUNS times:
        {"first", "best", "load", "store", "runs", "out"}; the output is kept
        beside FILE as <name>.warm.<OUT_EXT>, and "best" is the best
        load + store.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def start():
    """soffice listening on a pipe of its own; (process, desktop, work folder)."""
    work = tempfile.mkdtemp(prefix='qm-lo-warm-')
    pipe = 'qm_lo_warm_%d' % os.getpid()
    proc = subprocess.Popen(
        ['soffice', '-env:UserInstallation=file://%s/profile' % work, '--headless', '--invisible', '--norestore',
         '--accept=pipe,name=%s;urp;' % pipe],
        env={**os.environ, 'HOME': work}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)  # its own group: soffice.bin is a child of the `soffice` script
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    # A loaded machine can take minutes to start soffice.
    deadline = time.monotonic() + 900
    while time.monotonic() < deadline:
        try:
            ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
            return proc, ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx), work
        except Exception:
            if proc.poll() is not None:
                break
            time.sleep(0.1)
    kill_group(proc)
    subprocess.run(['rm', '-rf', work])
    raise SystemExit('soffice did not answer')


def kill_group(proc):
    try:
        os.killpg(proc.pid, 9)
    except ProcessLookupError:
        pass
    proc.wait()


def stop(proc, desktop, work):
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        kill_group(proc)
    subprocess.run(['rm', '-rf', work])


def load(desktop, path):
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), '_blank', 0, (prop('Hidden', True),))


def recalc(desktop, path, runs):
    t = time.perf_counter()
    doc = load(desktop, path)
    loaded = (time.perf_counter() - t) * 1000
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        doc.calculateAll()
        times.append((time.perf_counter() - t) * 1000)
    doc.close(True)
    return {'load': loaded, 'recalc': min(times), 'runs': times}


def convert(desktop, export_filter, ext, path, runs):
    out = os.path.splitext(os.path.abspath(path))[0] + '.warm.' + ext
    url = uno.systemPathToFileUrl(out)

    def once():
        t0 = time.perf_counter()
        doc = load(desktop, path)
        t1 = time.perf_counter()
        doc.storeToURL(url, (prop('FilterName', export_filter), prop('Overwrite', True)))
        t2 = time.perf_counter()
        doc.close(True)
        return (t1 - t0) * 1000, (t2 - t1) * 1000

    first = sum(once())
    runs_ms = [once() for _ in range(runs)]
    best = min(runs_ms, key=sum)
    return {'first': first, 'best': sum(best), 'load': best[0], 'store': best[1],
            'runs': [sum(r) for r in runs_ms], 'out': out}


def main(argv):
    if len(argv) >= 2 and argv[0] == 'recalc':
        job = lambda d: recalc(d, argv[1], int(argv[2]) if len(argv) > 2 else 5)
    elif len(argv) >= 4 and argv[0] == 'convert':
        job = lambda d: convert(d, argv[1], argv[2], argv[3], int(argv[4]) if len(argv) > 4 else 3)
    else:
        raise SystemExit(__doc__)
    proc, desktop, work = start()
    try:
        print(json.dumps(job(desktop)))
    finally:
        stop(proc, desktop, work)


if __name__ == '__main__':
    main(sys.argv[1:])
