# Configures the maker's settings with each resolver list and checks that
# exactly the well-formed ones are taken: one to four good templates separated
# by single spaces; one bad template spoils the whole list.
set(good_a "https://cloudflare-dns.com/dns-query")
set(good_b "https://dns.google/dns-query{?dns}")
set(good_c "https://127.0.0.1:8443/dns-query")
set(good_d "https://[2606:4700:4700::1111]/dns-query")
set(accepted
  "${good_a}"
  "${good_b}"
  "${good_c}"
  "${good_d}"
  "${good_a} ${good_b}"
  "${good_c} ${good_a} ${good_d}"
  "${good_a} ${good_b} ${good_c} ${good_d}"
  "${good_a} ${good_a}")
set(bad_templates
  "http://cloudflare-dns.com/dns-query"
  "https:///dns-query"
  "https://:443/dns-query"
  "https://user@resolver.example/dns-query"
  "https://resolver.example/resolve"
  "https://resolver.example/dns-query/more"
  "https://resolver.example/a/dns-query"
  "https://resolver.example/dns-query?name=x"
  "https://resolver.example/dns-query{?dns}x"
  "https://resolver.example"
  "https://resolver	example/dns-query")
set(refused "" " " "${good_a}  ${good_b}" " ${good_a}" "${good_a}	${good_b}" "${good_a}
${good_b}")
foreach(bad IN LISTS bad_templates)
  list(APPEND refused "${bad}" "${good_a} ${bad}" "${bad} ${good_a}" "${good_a} ${good_b} ${bad} ${good_c}")
endforeach()

function(configure_with template out_taken)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_SOURCE_DIR=${CMAKE_CURRENT_BINARY_DIR}
                          "-DQUORVANE_DOH_TEMPLATE=${template}" -P ${SETTINGS}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE complaint)
  string(REGEX REPLACE "[ \t\n]+" " " complaint "${complaint}")
  if(failed AND NOT complaint MATCHES "is not an https URL with a host and the path /dns-query|names no resolver template|has an empty template")
    message(FATAL_ERROR "configuring with '${template}' failed for another reason: ${complaint}")
  endif()
  if(failed)
    set(${out_taken} FALSE PARENT_SCOPE)
  else()
    set(${out_taken} TRUE PARENT_SCOPE)
  endif()
endfunction()

foreach(template IN LISTS accepted)
  configure_with("${template}" taken)
  if(NOT taken)
    message(SEND_ERROR "'${template}' was refused")
  endif()
endforeach()
foreach(template IN LISTS refused)
  configure_with("${template}" taken)
  if(taken)
    message(SEND_ERROR "'${template}' was taken")
  endif()
endforeach()
