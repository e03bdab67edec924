# The maker's settings: compiled into the program, never read at run time.
set(QUORVANE_SERVICE_HOST "quorvane.ru" CACHE STRING
  "Host of the learning service: the splash button, page permissions and update endpoint use it")
set(QUORVANE_DOH_TEMPLATE "https://cloudflare-dns.com/dns-query" CACHE STRING
  "DNS-over-HTTPS resolver URL template of the web view (https, path /dns-query)")
set(QUORVANE_UPDATE_PUBKEY_FILE "${CMAKE_SOURCE_DIR}/app/config/update-pubkey.txt" CACHE FILEPATH
  "File holding the base64 minisign public key that signs update packages")

# The resolver template must name an https resolver by host (or address) at
# the path /dns-query; anything else would leave the web view without a
# resolver it can use.
function(quorvane_check_doh_template template)
  if(NOT template MATCHES "^https://([^/?#@]+)/dns-query({\\?dns})?$" OR CMAKE_MATCH_1 MATCHES "^:")
    message(FATAL_ERROR "DNS-over-HTTPS template '${template}' is not an https URL with a host and the "
      "path /dns-query (optionally followed by {?dns})")
  endif()
endfunction()
quorvane_check_doh_template("${QUORVANE_DOH_TEMPLATE}")

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentKey.cmake)
quorvane_check_development_key("${QUORVANE_UPDATE_PUBKEY_FILE}")
