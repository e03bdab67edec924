# A public key whose secret key lies beside it, as ./dev's throw-away key
# does, is a development key: a build that embeds it trusts packages that
# anyone holding that unencrypted file can sign, and must never ship.
function(quorvane_check_development_key pubkey_file)
  get_filename_component(folder "${pubkey_file}" DIRECTORY)
  file(GLOB secrets "${folder}/*.key")
  if(secrets)
    message(WARNING "The update public key ${pubkey_file} is a development key: its secret key "
      "lies beside it (${secrets}). This build is for development only; do not ship it.")
  endif()
endfunction()
