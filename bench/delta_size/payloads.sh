# Sourced by the delta benchmarks: make_payloads WORK CLIENTS_DIR writes
# WORK/payload-0.1.0 and WORK/payload-0.2.0, two payloads that differ only in
# the program file while the rest is as big as a real Qt WebEngine deployment
# (the build root's Qt 6.8 libraries and resources stand in for the DLLs and
# .pak files).
make_payloads() {
  local work="$1" clients="$2" version payload file
  local qt_lib=/usr/lib/x86_64-linux-gnu
  local bulk=("$qt_lib"/libQt6WebEngineCore.so.6.* "$qt_lib"/libQt6Core.so.6.* "$qt_lib"/libQt6Gui.so.6.*
              "$qt_lib"/libQt6Widgets.so.6.* "$qt_lib"/libQt6Network.so.6.* /usr/share/qt6/resources/*.pak
              /usr/share/qt6/resources/icudtl.dat)
  for version in 0.1.0 0.2.0; do
    payload="$work/payload-$version"
    mkdir -p "$payload/resources"
    cp "$clients/client-$version/quorvane.exe" "$payload/quorvane.exe"
    for file in "${bulk[@]}"; do
      case "$file" in
        *.pak | *.dat) cp "$file" "$payload/resources/" ;;
        *) cp "$file" "$payload/$(basename "${file%%.so*}").dll" ;;
      esac
    done
  done
}
