"""Compares our DBC parsing and decoding (dumped as JSON by a helper program) with canmatrix.

Usage: dbc_interop_compare.py <dump program> <payloads per message> <file.dbc>...
Exit status 0 when every file that canmatrix loads agrees; the report lists every difference.
"""
import codecs
import json
import logging
import math
import re
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

logging.disable(logging.CRITICAL)


def keep_c1(error):
    # Windows-1252 leaves five bytes unassigned; like Windows, keep them as the C1 code points.
    return error.object[error.start:error.end].decode('latin-1'), error.end


codecs.register_error('keep_c1', keep_c1)


def as_utf8(raw):
    """Each line as UTF-8 when it is valid UTF-8, else as Windows-1252 (our reading rule)."""
    if raw.startswith(b'\xef\xbb\xbf'):
        raw = raw[3:]
    out = []
    for line in raw.split(b'\n'):
        try:
            out.append(line.decode('utf-8'))
        except UnicodeDecodeError:
            out.append(line.decode('cp1252', errors='keep_c1'))
    return '\n'.join(out).encode('utf-8')


# Differences on purpose, per fixture:
# - errors.dbc: canmatrix reads the message number 4294967296 as identifier 0; we report it.
# - comment_unterminated.dbc: canmatrix takes every line up to the next quote and semicolon at a
#   line's end into the broken comment, the second message among them; we end the comment where
#   the next statement begins.
INTENDED = {
    'errors.dbc': {
        'message count: ours 1, canmatrix 2',
    },
    'comment_unterminated.dbc': {
        'message count: ours 2, canmatrix 1',
        'Second (0x200): not in canmatrix',
        "First (0x100).Closed: comment ours 'Quote closed, semicolon missing', canmatrix 'Quote closed, "
        "semicolon missing\"\\nCM_ SG_ 256 Open \"Quote never closed;\\nand a second line\\nBO_ 512 Second: 8 ECU1"
        "\\nSG_ Level : 0|8@1+ (1,0) [0|100] \"%\" ECU2\\nCM_ BO_ 512 \"Read as usual'",
        "First (0x100).Open: comment ours 'Quote never closed;\\nand a second line', canmatrix ''",
    },
}


LONG_MESSAGE = re.compile(r'^BA_\s+"SystemMessageLongSymbol"\s+BO_\s+(\d+)\s+"([^"]*)"', re.M)
LONG_SIGNAL = re.compile(r'^BA_\s+"SystemSignalLongSymbol"\s+SG_\s+(\d+)\s+(\S+)\s+"([^"]*)"', re.M)


def long_names(text):
    """canmatrix replaces names cut to 32 characters by the long names of these attributes; we keep
    the names as the message and signal lines write them."""
    messages = {int(n) & 0x1FFFFFFF: name for n, name in LONG_MESSAGE.findall(text)}
    signals = {(int(n) & 0x1FFFFFFF, short): name for n, short, name in LONG_SIGNAL.findall(text)}
    return messages, signals


def mark_of(sig):
    if sig.is_multiplexer and sig.mux_val is not None:
        return 'm%dM' % sig.mux_val
    if sig.is_multiplexer:
        return 'M'
    if sig.mux_val is not None:
        return 'm%d' % sig.mux_val
    return ''


DBL_MAX = 1.7976931348623157e308


def limit(v):
    """canmatrix keeps a limit beyond a double's range as infinity; we keep the largest double."""
    if isinstance(v, float) and math.isinf(v):
        return math.copysign(DBL_MAX, v)
    return v


def comment_text(text):
    """Comments as both tools keep them: canmatrix unescapes quotes, strips continuation lines and
    drops blank ones."""
    text = (text or '').replace('\\"', '"')
    return '\n'.join(line.strip() for line in text.split('\n') if line.strip())


def value_map(pairs):
    return {int(v): t for v, t in pairs}


def close(a, b, tol=1e-9):
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    if a == b:
        return True
    return abs(a - b) <= tol * max(1.0, abs(a), abs(b))


def num(v):
    return float(v) if isinstance(v, str) else v


def canmatrix_tells_presence(frame):
    """Whether canmatrix's decode says which signals a multiplexed frame carries. It follows one
    multiplexor: the last one for simple multiplexing, and for extended multiplexing one chain from
    a single top multiplexor, seeing only signals that an SG_MUL_VAL_ line ties to a switch."""
    multiplexors = [sig for sig in frame.signals if sig.is_multiplexer]
    if not frame.is_complex_multiplexed:
        return len(multiplexors) == 1
    tops = [sig for sig in multiplexors if sig.muxer_for_signal is None]
    tied = all(sig.muxer_for_signal is not None for sig in frame.signals
               if sig.mux_val is not None or (sig.is_multiplexer and sig not in tops))
    return len(tops) == 1 and tied


def fits(sig, dlc):
    """The signal's bits lie inside the frame (signals past the end are outside what both tools define)."""
    n, s = sig['bitLength'], sig['startBit']
    if n == 0 or n > 64:
        return False
    if sig['littleEndian']:
        return s + n <= dlc * 8
    first = (s // 8) * 8 + (7 - s % 8)
    return first + n <= dlc * 8


def compare_file(args):
    dump, payloads, path = args
    import canmatrix.formats
    problems = []
    notes = []
    with open(path, 'rb') as f:
        text = as_utf8(f.read())
    with tempfile.NamedTemporaryFile(suffix='.dbc', delete=False) as tmp:
        tmp.write(text)
        tmp_path = tmp.name
    try:
        try:
            db = canmatrix.formats.loadp_flat(tmp_path, dbcImportEncoding='utf-8', dbcImportCommentEncoding='utf-8')
        except Exception as e:  # canmatrix cannot read every file
            return path, None, ['skipped: canmatrix cannot load it (%s: %s)' % (type(e).__name__, e)], 0, 0
    finally:
        os.unlink(tmp_path)
    if db is None:
        return path, None, ['skipped: canmatrix cannot load it'], 0, 0

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, 'ours.json')
        subprocess.run([dump, path, str(payloads), out], check=True, capture_output=True)
        with open(out, 'rb') as f:
            ours = json.load(f)
    long_messages, long_signals = long_names(text.decode('utf-8'))
    theirs = {}
    for frame in db.frames:
        theirs.setdefault((frame.arbitration_id.id, bool(frame.arbitration_id.extended)), frame)
    # canmatrix refuses an 11-bit identifier above 0x7FF (bit 31 clear) and pours the signals of
    # such a message into the message before it; those messages are left out, the others compared.
    unrepresentable = [m for m in ours['messages'] if not m['extended'] and m['id'] > 0x7FF]
    for m in unrepresentable:
        notes.append('%s (0x%X): 11-bit identifier above 0x7FF, canmatrix cannot hold it' % (m['name'], m['id']))
    if len(db.frames) != len(ours['messages']) - len(unrepresentable):
        problems.append('message count: ours %d, canmatrix %d' % (len(ours['messages']), len(db.frames)))

    compared = 0
    for m in ours['messages']:
        if m in unrepresentable:
            continue
        key = (m['id'], m['extended'])
        frame = theirs.get(key)
        where = '%s (0x%X)' % (m['name'], m['id'])
        if frame is None:
            problems.append('%s: not in canmatrix' % where)
            continue
        name = long_messages.get(m['id'], m['name'])
        ours_senders = {t for t in [m['transmitter']] + m['transmitters']} - {'Vector__XXX', ''}
        their_senders = {t.strip() for t in frame.transmitters} - {'Vector__XXX', ''}
        for field, a, b in (('name', name, frame.name), ('length', m['dlc'], frame.size),
                            ('comment', comment_text(m['comment']), comment_text(frame.comment)),
                            ('transmitters', sorted(ours_senders), sorted(their_senders))):
            if a != b:
                problems.append('%s: %s ours %r, canmatrix %r' % (where, field, a, b))
        # canmatrix names the frame format only where the file lists the formats by name.
        frame_format = frame.attributes.get('VFrameFormat')
        if m['frameFormat'] and isinstance(frame_format, str) and not frame_format.isdigit():
            checks = [('CAN FD', m['fd'], bool(frame.is_fd))]
            if m['extended']:
                checks.append(('J1939', m['j1939'], bool(frame.is_j1939)))
            for field, a, b in checks:
                if a != b:
                    problems.append('%s: %s ours %r, canmatrix %r' % (where, field, a, b))
        if len(m['signals']) != len(frame.signals) and not unrepresentable:
            problems.append('%s: signal count ours %d, canmatrix %d' % (where, len(m['signals']), len(frame.signals)))
        for s in m['signals']:
            s['name'] = long_signals.get((m['id'], s['name']), s['name'])
        names = [s['name'] for s in m['signals']]
        decodable = []
        for index, s in enumerate(m['signals']):
            sig = frame.signal_by_name(s['name'])
            w = '%s.%s' % (where, s['name'])
            if sig is None:
                problems.append('%s: not in canmatrix' % w)
                continue
            checks = (
                ('start bit', s['startBit'], sig.get_startbit(bit_numbering=1, start_little=False)),
                ('length', s['bitLength'], sig.size),
                ('byte order', s['littleEndian'], bool(sig.is_little_endian)),
                ('sign', s['signed'], bool(sig.is_signed)),
                # canmatrix marks any declared float as float, even with a length no float has
                ('float', s['valueType'] != 0, bool(sig.is_float) and sig.size in (32, 64)),
                ('unit', s['unit'], sig.unit),
                ('multiplexer', s['multiplexer'], mark_of(sig)),
            )
            checks += (
                ('comment', comment_text(s['comment']), comment_text(sig.comment)),
                ('values', value_map(s['values']), {int(k): v for k, v in sig.values.items()}),
                ('switch', s['switch'] or None, sig.muxer_for_signal),
                ('ranges', s['ranges'], [list(r) for r in sig.mux_val_grp]),
            )
            for field, a, b in checks:
                if a != b:
                    problems.append('%s: %s ours %r, canmatrix %r' % (w, field, a, b))
            for field in ('factor', 'offset', 'minimum', 'maximum'):
                theirs_value = limit(float({'minimum': sig.min, 'maximum': sig.max}.get(field, getattr(sig, field, None))))
                if not close(num(s[field]), theirs_value, 1e-12):
                    problems.append('%s: %s ours %r, canmatrix %r' % (w, field, s[field], theirs_value))
            if names.count(s['name']) == 1 and fits(s, m['dlc']) and frame.size == m['dlc']:
                decodable.append((index, s))

        signals = {s['name']: frame.signal_by_name(s['name']) for _, s in decodable}
        undecodable = set()
        # Which signals a frame carries, for multiplexed messages whose signals both tools have.
        compare_active = (frame.is_multiplexed or frame.is_complex_multiplexed) and \
            names == [sig.name for sig in frame.signals] and frame.size == m['dlc']
        if compare_active and not canmatrix_tells_presence(frame):
            notes.append('%s: which signals are present is not compared (canmatrix follows one multiplexor only)' % where)
            compare_active = False
        for row in m['frames']:
            data = bytes.fromhex(row[0])
            little, big = frame.bytes_to_bitstrings(data)
            compared += 1
            if compare_active:
                ours_active = {n for n, flag in zip(names, row[-1]) if flag == '1'}
                try:
                    their_active = set(frame.decode(data).keys())
                except Exception as e:  # canmatrix cannot decode some frames
                    notes.append('%s: canmatrix cannot decode it (%s: %s)' % (where, type(e).__name__, e))
                    compare_active = False
                else:
                    if ours_active != their_active:
                        problems.append('%s data %s: present ours %s, canmatrix %s'
                                        % (where, row[0], sorted(ours_active), sorted(their_active)))
                        compare_active = False
            for index, s in decodable:
                if s['name'] in undecodable:
                    continue
                sig = signals[s['name']]
                try:
                    their_raw = frame.bitstring_to_signal_list([sig], big, little, frame.size * 8)[0]
                    their_phys = float(sig.raw2phys(their_raw))
                except Exception as e:  # canmatrix cannot decode some signal kinds
                    notes.append('%s.%s: canmatrix cannot decode it (%s: %s)' % (where, s['name'], type(e).__name__, e))
                    undecodable.add(s['name'])
                    continue
                raw, phys = row[1 + 2 * index], num(row[2 + 2 * index])
                raw_ok = close(num(raw), float(their_raw), 0) if s['valueType'] else raw == their_raw
                if not raw_ok or not close(phys, their_phys):
                    problems.append('%s.%s data %s: ours raw %r phys %r, canmatrix raw %r phys %r'
                                    % (where, s['name'], row[0], raw, phys, their_raw, their_phys))
                    undecodable.add(s['name'])
    for table, entries in db.value_tables.items():
        if not entries:
            continue  # an empty table is no table for us
        theirs_table = {int(k): v.strip() for k, v in entries.items()}
        ours_table = ours['valueTables'].get(table)
        ours_table = {v: t.strip() for v, t in ours_table} if ours_table is not None else None
        if ours_table != theirs_table:
            problems.append('value table %s: ours %r, canmatrix %r' % (table, ours_table, theirs_table))
    for table, entries in ours['valueTables'].items():
        if table not in db.value_tables:
            problems.append('value table %s: ours %r, canmatrix None' % (table, value_map(entries)))

    intended = INTENDED.get(os.path.basename(path), set())
    notes += ['intended: ' + p for p in problems if p in intended]
    problems = [p for p in problems if p not in intended]
    return path, len(ours['messages']), problems + notes, compared, len(problems)


def main():
    dump, payloads, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    failed = False
    with ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        for path, messages, lines, frames, differences in pool.map(compare_file, [(dump, payloads, f) for f in files]):
            name = os.path.basename(path)
            if messages is None:
                print('%s: %s' % (name, lines[0]))
                continue
            print('%s: %d messages, %d frames decoded, %d differences' % (name, messages, frames, differences))
            for p in lines[:40]:
                print('    ' + p)
            failed = failed or differences > 0
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
