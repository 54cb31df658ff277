#!/usr/bin/env bash
# With VARDO_PG_REQUIRED=1 (as scripts/test sets it) and no PostgreSQL server
# given, the PostgreSQL tests must fail, not be skipped.
set -uo pipefail
out=$(env -u VARDO_PG_HOST VARDO_PG_REQUIRED=1 "$1" --gtest_filter='Postgres.*:*/PostgreSQL' 2>&1)
rc=$?
echo "$out"
[ "$rc" -ne 0 ] || { echo "expected the PostgreSQL tests to fail, exit status was 0"; exit 1; }
grep -q "VARDO_PG_REQUIRED is set but no PostgreSQL test server" <<<"$out" ||
  { echo "the failure does not say why"; exit 1; }
! grep -q "SKIPPED" <<<"$out" || { echo "some PostgreSQL tests were skipped"; exit 1; }
