#!/usr/bin/env python3
"""gen_casefold.py --check compares the table with Perl's simple folding, and Perl's side can fail it.

Runs the check three times: with the perl on the PATH (it must say that it agreed with Perl's
folding), with a perl that prints Perl's folding with one mapping changed (U+0041 to U+0062: the
check must fail and name it), and with a perl that fails as a Perl without Unicode::UCD does (the
check must fail and pass on Perl's message). Exits 77 (skipped) when there is no perl, or when
Python's or Perl's Unicode version is not the table's (the check then compares nothing).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.normpath(os.path.join(HERE, '..', '..', 'tools', 'unicode', 'gen_casefold.py'))


def check(path):
    env = dict(os.environ, PATH=path)
    return subprocess.run([sys.executable, SCRIPT, '--check'], capture_output=True, text=True, env=env)


def fake_perl(folder, body):
    perl = os.path.join(folder, 'perl')
    with open(perl, 'w', encoding='utf-8') as f:
        f.write('#!/bin/sh\n' + body + '\n')
    os.chmod(perl, os.stat(perl).st_mode | stat.S_IXUSR)
    return folder + os.pathsep + os.environ.get('PATH', '')


def main():
    real = shutil.which('perl')
    if not real:
        print('no perl on the PATH')
        return 77
    failures = []
    run = check(os.environ.get('PATH', ''))
    if run.returncode == 77 or 'not compared' in run.stdout:
        print(run.stdout + run.stderr)
        return 77
    if run.returncode != 0 or "and Perl's folding" not in run.stdout:
        failures.append('with Perl: exit %d, %r %r' % (run.returncode, run.stdout, run.stderr))
    with tempfile.TemporaryDirectory() as tmp:
        disagree = os.path.join(tmp, 'disagree')
        os.mkdir(disagree)
        run = check(fake_perl(disagree, '"%s" "$@" | sed "s/^41 0061$/41 0062/"' % real))
        if run.returncode == 0 or "Perl's simple folding differs" not in run.stderr or '(65, 98)' not in run.stderr:
            failures.append('Perl made to disagree: exit %d, %r %r' % (run.returncode, run.stdout, run.stderr))
        broken = os.path.join(tmp, 'broken')
        os.mkdir(broken)
        run = check(fake_perl(broken, 'echo "Can\'t locate Unicode/UCD.pm in @INC" >&2; exit 2'))
        if run.returncode == 0 or 'Unicode/UCD.pm' not in run.stderr:
            failures.append('Perl failing: exit %d, %r %r' % (run.returncode, run.stdout, run.stderr))
    for f in failures:
        print('FAIL: ' + f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
