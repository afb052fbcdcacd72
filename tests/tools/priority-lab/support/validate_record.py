#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Validates record.json files against the schema with Debian's
# python3-jsonschema, the schema itself first against its metaschema.
# usage: validate_record.py SCHEMA RECORD...
# Exits 0 when every record is valid, 1 naming each fault, 2 when the
# schema is none, and 77 where the library is not installed.
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed")
    sys.exit(77)

with open(sys.argv[1], encoding="utf-8") as file:
    schema = json.load(file)
validator_class = jsonschema.validators.validator_for(schema)
try:
    validator_class.check_schema(schema)
except jsonschema.exceptions.SchemaError as error:
    print(f"{sys.argv[1]}: {error.message}")
    sys.exit(2)
validator = validator_class(schema)
faults = 0
for path in sys.argv[2:]:
    with open(path, encoding="utf-8") as file:
        record = json.load(file)
    for error in sorted(validator.iter_errors(record), key=lambda e: list(e.absolute_path).__repr__()):
        where = "/".join(str(part) for part in error.absolute_path)
        print(f"{path}: /{where}: {error.message}")
        faults += 1
sys.exit(1 if faults else 0)
