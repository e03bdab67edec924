include(${SOURCE_DIR}/cmake/DevelopmentKey.cmake)
quorvane_check_development_key("${PUBKEY}")
