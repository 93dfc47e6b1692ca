# SPDX-License-Identifier: MIT
# Writes the service worker (OUT) from its source (IN): the site's files
# (FILES, in DIR) and a version made from their contents, so that each new
# site replaces the browsers' kept copy. Run by web.cmake at build time.
set(sums "")
set(names "")
foreach(f ${FILES})
  file(SHA256 ${DIR}/${f} h)
  string(APPEND sums "${f} ${h}\n")
  list(APPEND names "${f}")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 GUB_SITE_VERSION)
# In the source's quotes: '@GUB_SITE_FILES@' (the source stays JavaScript).
list(JOIN names "', '" GUB_SITE_FILES)
configure_file(${IN} ${OUT} @ONLY)
