# CLI11 (Debian's libcli11-dev, header-only) as the interface target bravik_cli11.
include(BravikHeaderOnly)
bravik_header_only_target(bravik_cli11 CLI/CLI.hpp CLI)
