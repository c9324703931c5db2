#!/usr/bin/python3
"""LibreOffice's own recalculation of a workbook, timed inside its process:
starts soffice headless on a pipe with its own profile, loads the workbook
hidden, then times calculateAll() (every formula evaluated again) best of
RUNS, and prints the milliseconds as JSON. The warm counterpart of our
engine's full recalculation, with no start-up, reading or writing in it.
    bench/libreoffice_recalc.py WORKBOOK.xlsx [RUNS]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

path = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
work = tempfile.mkdtemp(prefix='qm-lo-recalc-')
pipe = 'qm_lo_recalc_%d' % os.getpid()
proc = subprocess.Popen(
    ['soffice', '-env:UserInstallation=file://%s/profile' % work, '--headless', '--invisible', '--norestore',
     '--accept=pipe,name=%s;urp;' % pipe],
    env={**os.environ, 'HOME': work}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        'com.sun.star.bridge.UnoUrlResolver', uno.getComponentContext())
    ctx = None
    for _ in range(600):
        try:
            ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
            break
        except Exception:
            time.sleep(0.1)
    if ctx is None:
        raise SystemExit('soffice did not answer')
    desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
    hidden = PropertyValue()
    hidden.Name, hidden.Value = 'Hidden', True
    t = time.perf_counter()
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), '_blank', 0, (hidden,))
    load = (time.perf_counter() - t) * 1000
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        doc.calculateAll()
        times.append((time.perf_counter() - t) * 1000)
    doc.close(True)
    print(json.dumps({'load': load, 'recalc': min(times), 'runs': times}))
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
    subprocess.run(['rm', '-rf', work])
