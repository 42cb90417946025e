# The web addresses a build carries: the product's site, which the archiver
# window asks for a newer version, and the three pages its footer icons open.
# All four are empty unless the builder sets them; an empty one leaves its
# feature out (no update check, no icon). A value that is set must be a plain
# web address: the programs hand it to curl and to the desktop's opener as it
# stands, so anything else (an option word, a local file, a quote that ends
# the compiled-in text) stops the configure instead of reaching them.

set(QUOBRA_UPDATE_SITE "" CACHE STRING
    "https address of the product's web site, asked for <site>/version.json; empty: no update check")
set(QUOBRA_LINK_TELEGRAM "" CACHE STRING "http(s) page the footer's Telegram icon opens; empty: no icon")
set(QUOBRA_LINK_X "" CACHE STRING "http(s) page the footer's X icon opens; empty: no icon")
set(QUOBRA_LINK_DISCORD "" CACHE STRING "http(s) page the footer's Discord icon opens; empty: no icon")

# quobra_site_address_problem(<value> <schemes> <out>): sets <out> to what is
# wrong with <value> as an address of one of <schemes> ("https" or
# "http|https"), or to the empty text when it is empty or sound. A sound
# address is the scheme, "://", a host of letters, digits, dots and dashes,
# an optional port, then an optional path, query or fragment of the
# characters addresses are written with (no spaces, quotes, backslashes or
# controls).
function(quobra_site_address_problem value schemes out)
  set(problem "")
  if(NOT value STREQUAL "")
    if(NOT value MATCHES "^(${schemes})://")
      string(REPLACE "|" ":// or " expected "${schemes}")
      set(problem "does not begin with ${expected}://")
    elseif(NOT value MATCHES "^(${schemes})://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?([/?#].*)?$")
      set(problem "has no plain host name after ://")
    elseif(NOT value MATCHES "^[A-Za-z0-9._~:/?#@!&+,=%-]+$")
      set(problem "holds a character an address is not written with")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Stops the configure at the first address that is set and not sound.
function(quobra_check_site_addresses)
  foreach(pair "QUOBRA_UPDATE_SITE=https" "QUOBRA_LINK_TELEGRAM=http|https" "QUOBRA_LINK_X=http|https"
          "QUOBRA_LINK_DISCORD=http|https")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 schemes)
    quobra_site_address_problem("${${name}}" "${schemes}" problem)
    if(problem)
      message(FATAL_ERROR "${name} \"${${name}}\" ${problem}: set it to a web address or leave it empty.")
    endif()
  endforeach()
endfunction()
