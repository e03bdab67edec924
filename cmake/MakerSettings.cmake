# The maker's settings: compiled into the program, never read at run time.
set(QUORVANE_SERVICE_HOST "quorvane.ru" CACHE STRING
  "Host of the learning service: the splash button, page permissions and update endpoint use it")
set(QUORVANE_DOH_TEMPLATE "https://cloudflare-dns.com/dns-query https://dns.google/dns-query" CACHE STRING
  "DNS-over-HTTPS resolver URL templates, separated by single spaces and tried in this order (https, path /dns-query)")
set(QUORVANE_UPDATE_PUBKEY_FILE "${CMAKE_SOURCE_DIR}/app/config/update-pubkey.txt" CACHE FILEPATH
  "File holding the base64 minisign public key that signs update packages")
option(QUORVANE_ACCEPT_UNSIGNED_MANIFESTS
  "Read update manifests that come without a signature (for a server that cannot publish one); OFF in the product"
  OFF)
if(QUORVANE_ACCEPT_UNSIGNED_MANIFESTS)
  message(WARNING "QUORVANE_ACCEPT_UNSIGNED_MANIFESTS is ON: this build reads unsigned update manifests, so "
    "anyone who can answer the manifest request can hold its clients on an old version. The product "
    "build leaves it OFF.")
endif()

# Each resolver template must name an https resolver by host (or address) at
# the path /dns-query; anything else would leave the client without a resolver
# it can use. A list with one bad template is refused as a whole: the bad one
# would otherwise only show up on the network that needs it.
function(quorvane_check_doh_templates templates)
  if(templates STREQUAL "")
    message(FATAL_ERROR "The DNS-over-HTTPS setting names no resolver template")
  endif()
  if(templates MATCHES ";")
    message(FATAL_ERROR "DNS-over-HTTPS templates '${templates}' hold a ';': separate them by single spaces")
  endif()
  if(templates MATCHES "(^ | $|  )")
    message(FATAL_ERROR "The DNS-over-HTTPS setting '${templates}' has an empty template: separate the "
      "templates by single spaces")
  endif()
  string(REPLACE " " ";" template_list "${templates}")
  foreach(template IN LISTS template_list)
    if(NOT template MATCHES "^https://([^/?#@ \t\r\n]+)/dns-query({\\?dns})?$" OR CMAKE_MATCH_1 MATCHES "^:")
      message(FATAL_ERROR "DNS-over-HTTPS template '${template}' is not an https URL with a host and the "
        "path /dns-query (optionally followed by {?dns})")
    endif()
  endforeach()
endfunction()
quorvane_check_doh_templates("${QUORVANE_DOH_TEMPLATE}")

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentKey.cmake)
quorvane_check_development_key("${QUORVANE_UPDATE_PUBKEY_FILE}")
