#!/usr/bin/env bash
# Writes the seed corpus of the ZIP reader's fuzz target into the folder given: archives
# made by zip, 7z and Python's zipfile (stored, deflate, bzip2, ZIP64, comments, folders,
# encryption, a stub before the archive).
set -euo pipefail
corpus="$(realpath -m "${1:?usage: make-seeds.sh <corpus folder>}")"
mkdir -p "$corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p dir/sub
seq 1 3000 > dir/text.txt
head -c 3000 /dev/urandom > dir/noise.bin
printf '#!/bin/sh\n' > dir/run.sh
chmod 755 dir/run.sh

zip -q -r "$corpus/tree.zip" dir
zip -q -fz "$corpus/zip64.zip" dir/text.txt
zip -q -P secret "$corpus/traditional.zip" dir/text.txt
zip -q -0 "$corpus/stored.zip" dir/noise.bin
7z a -tzip -bso0 "$corpus/seven.zip" dir
7z a -tzip -mm=BZip2 -bso0 "$corpus/bzip2.zip" dir/text.txt
7z a -tzip -mem=AES256 -psecret -bso0 "$corpus/aes256.zip" dir/text.txt
python3 - "$corpus" <<'PYTHON'
import sys, zipfile
corpus = sys.argv[1]
with zipfile.ZipFile(corpus + '/python.zip', 'w') as z:
    z.write('dir/text.txt', 'deflate.txt', compress_type=zipfile.ZIP_DEFLATED)
    z.write('dir/text.txt', 'bzip2.txt', compress_type=zipfile.ZIP_BZIP2)
    z.writestr('na\u00efve.txt', b'unicode')
    with z.open('zip64.txt', 'w', force_zip64=True) as f:
        f.write(b'forced')
    z.comment = b'archive comment'
with open(corpus + '/stub.zip', 'wb') as out:
    out.write(b'#!stub\n' * 10 + open(corpus + '/python.zip', 'rb').read())
PYTHON
ls "$corpus"
