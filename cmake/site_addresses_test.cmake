# The configure-time check of the build's web addresses, on a table of
# values: cmake -P cmake/site_addresses_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/QuobraSiteAddresses.cmake)

set(failures 0)
# value | schemes | accepted
foreach(case
    "|https|yes"
    "https://quobra.example|https|yes"
    "https://quobra.example:8443/updates|https|yes"
    "https://t.me/quobra_app|http|https|yes"
    "http://x.example/q?ref=app&lang=en#top|http|https|yes"
    "https://discord.example/invite/a-B_9~%20|http|https|yes"
    "http://quobra.example|https|no"
    "ftp://quobra.example|http|https|no"
    "file:///etc/passwd|http|https|no"
    "--output=/tmp/x|http|https|no"
    "quobra.example|http|https|no"
    "https://|http|https|no"
    "https://user@evil.example|http|https|no"
    "https://-bad.example|http|https|no"
    "https://quobra.example/a b|http|https|no"
    "https://quobra.example/\"quote|http|https|no"
    "https://quobra.example/back\\slash|http|https|no"
    "https://quobra.example/$(id)|http|https|no"
    "https://quobra.example/'x'|http|https|no")
  string(REGEX MATCH "^([^|]*)\\|(.*)\\|(yes|no)$" matched "${case}")
  set(value "${CMAKE_MATCH_1}")
  set(schemes "${CMAKE_MATCH_2}")
  set(wanted "${CMAKE_MATCH_3}")
  quobra_site_address_problem("${value}" "${schemes}" problem)
  if(problem STREQUAL "" AND wanted STREQUAL "no")
    message(SEND_ERROR "accepted \"${value}\" as ${schemes}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT problem STREQUAL "" AND wanted STREQUAL "yes")
    message(SEND_ERROR "refused \"${value}\" as ${schemes}: ${problem}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} address cases failed")
endif()
message(STATUS "site addresses: ok")
