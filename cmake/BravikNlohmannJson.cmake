# nlohmann-json (Debian's nlohmann-json3-dev, header-only) as the interface target
# bravik_nlohmann_json.
include(BravikHeaderOnly)
bravik_header_only_target(bravik_nlohmann_json nlohmann/json.hpp nlohmann)
