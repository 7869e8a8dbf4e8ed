#!/usr/bin/python3
# The independent reader of the programs' CSV and JSON in the tests: Python's own csv and json
# modules, and the jsonschema package (Debian's python3-jsonschema) for docs/schemas/.
#
#   readback.py json FILE       every value of the document, one a line: PATH<TAB>KIND:VALUE
#   readback.py csv FILE        every row, its cells separated by tabs
#   readback.py validate SCHEMA FILE   "valid", or the reasons and exit code 1
#
# FILE "-" is standard input. Cell and string values have \, tab, CR and LF escaped as \\, \t,
# \r and \n, so each value stays on its line. KIND is s (string), n (number, as Python's repr),
# b (true or false), z (null); an empty array or object is written as its path and "[]" or "{}".
import csv
import io
import json
import sys


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


def read(name, newline=None):
    if name == "-":
        return sys.stdin.buffer.read().decode("utf-8")
    with open(name, encoding="utf-8", newline=newline) as f:
        return f.read()


def flatten(value, path, out):
    if isinstance(value, dict):
        if not value:
            out.append(path + "\t{}")
        for key, item in value.items():
            flatten(item, path + "/" + key, out)
    elif isinstance(value, list):
        if not value:
            out.append(path + "\t[]")
        for i, item in enumerate(value):
            flatten(item, path + "/" + str(i), out)
    elif isinstance(value, bool):
        out.append(path + "\tb:" + ("true" if value else "false"))
    elif value is None:
        out.append(path + "\tz:")
    elif isinstance(value, (int, float)):
        out.append(path + "\tn:" + repr(value))
    else:
        out.append(path + "\ts:" + escape(value))


def main(argv):
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    if len(argv) == 3 and argv[1] == "json":
        # Strict: a number JSON does not allow (NaN, Infinity) is refused, not read.
        def refuse(name):
            raise ValueError("not JSON: " + name)
        out = []
        flatten(json.loads(read(argv[2]), parse_constant=refuse), "", out)
        print("\n".join(out))
    elif len(argv) == 3 and argv[1] == "csv":
        for row in csv.reader(io.StringIO(read(argv[2], newline=""))):
            print("\t".join(escape(cell) for cell in row))
    elif len(argv) == 4 and argv[1] == "validate":
        import jsonschema  # only here: it takes most of a start's time
        with open(argv[2], encoding="utf-8") as f:
            schema = json.load(f)
        validator_class = jsonschema.validators.validator_for(schema)
        validator_class.check_schema(schema)
        errors = list(validator_class(schema).iter_errors(json.loads(read(argv[3]))))
        for error in errors:
            print("/".join(str(p) for p in error.absolute_path) + ": " + error.message)
        if errors:
            return 1
        print("valid")
    else:
        print(__doc__ or "usage: readback.py json|csv FILE | validate SCHEMA FILE",
              file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
