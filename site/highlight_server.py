"""Highlights many code blocks for folio build in one process.

Reads requests from standard input until its end, each a header line
"LEXER<TAB>STYLE<TAB>CLASSES<TAB>LENGTH" followed by LENGTH bytes of UTF-8 code, and answers each
in order on standard output with "OK LENGTH" or "ERR LENGTH" and that many bytes: the HTML, or
why the block was not highlighted. Without Pygments it answers nothing and exits with status 3.
"""
import sys

try:
    from pygments import highlight
    from pygments.formatters import HtmlFormatter
    from pygments.lexers import get_lexer_by_name
    from pygments.styles import get_style_by_name
    from pygments.util import ClassNotFound
except ImportError:
    sys.exit(3)


def answer(out, status, text):
    data = text.encode("utf-8")
    out.write(b"%s %d\n" % (status, len(data)))
    out.write(data)


def main():
    inp, out = sys.stdin.buffer, sys.stdout.buffer
    formatters = {}
    while True:
        header = inp.readline()
        if not header:
            break
        try:
            lexer_name, style, classes, length = header.decode("ascii").rstrip("\n").split("\t")
            code = inp.read(int(length)).decode("utf-8", "replace")
        except (ValueError, UnicodeDecodeError):
            answer(out, b"ERR", "malformed request")
            break
        try:
            lexer = get_lexer_by_name(lexer_name)
            key = (style, classes)
            if key not in formatters:
                get_style_by_name(style)
                formatters[key] = HtmlFormatter(style=style, noclasses=classes != "1")
            answer(out, b"OK", highlight(code, lexer, formatters[key]))
        except ClassNotFound as e:
            answer(out, b"ERR", str(e))
    out.flush()


main()
