# Writes the page's service worker: sw.js.in with the list of the page's
# files and a version named by their content, so that every change to any of
# them makes a new build that browsers fetch anew, and none makes one that
# is not a change.
#   cmake -DSITE=DIR -DTEMPLATE=sw.js.in -DFILES="index.html;..." -P service_worker.cmake
set(digests "")
set(PAGE_FILES "'./'")
foreach(file IN LISTS FILES)
    file(SHA256 "${SITE}/${file}" digest)
    string(APPEND digests "${file} ${digest}\n")
    string(APPEND PAGE_FILES ", '${file}'")
endforeach()
string(SHA256 BUILD_VERSION "${digests}")
string(SUBSTRING "${BUILD_VERSION}" 0 16 BUILD_VERSION)
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
