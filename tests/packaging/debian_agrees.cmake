# The Debian source package (debian/) and the package CPack makes say the
# same things about the program: the description, the section, the
# maintainer, the same run-time packages (Depends and Recommends together),
# and debian/rules builds with the release preset's options.
#   cmake -DSOURCE_DIR=... -DSUMMARY=... -DDESCRIPTION=... -DSECTION=...
#         -DCONTACT=... -DDEPENDS=... -DRECOMMENDS=... -P debian_agrees.cmake
cmake_minimum_required(VERSION 3.25)
function(expect_equal what debian cpack)
  if(NOT debian STREQUAL cpack)
    message(SEND_ERROR "${what} differ:\n  debian/: ${debian}\n  CPack:   ${cpack}")
  endif()
endfunction()

# The value of FIELD in the control file's TEXT, continuation lines joined
# with a newline, their one leading blank dropped.
function(control_field text field out)
  string(REGEX MATCH "\n${field}:[^\n]*(\n [^\n]*)*" value "\n${text}")
  string(REGEX REPLACE "^\n${field}: *" "" value "${value}")
  string(REGEX REPLACE "\n " "\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Package names in a list of relations, without versions or substitutions.
function(package_names relations out)
  string(REGEX REPLACE "\\$\\{[^}]*\\}" "" relations "${relations}")
  string(REGEX REPLACE "\\([^)]*\\)" "" relations "${relations}")
  string(REGEX REPLACE "[ \n]" "" relations "${relations}")
  string(REPLACE "," ";" names "${relations}")
  list(REMOVE_ITEM names "")
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

file(READ ${SOURCE_DIR}/debian/control control)
string(REGEX REPLACE "^.*\n\nPackage: pelk-vorna\n" "Package: pelk-vorna\n" binary "${control}")

control_field("${control}" Section section)
expect_equal("the sections" "${section}" "${SECTION}")
control_field("${control}" Maintainer maintainer)
expect_equal("the maintainers" "${maintainer}" "${CONTACT}")

control_field("${binary}" Description description)
string(REGEX REPLACE "\n$" "" description "${description}")
string(FIND "${description}" "\n" end_of_summary)
string(SUBSTRING "${description}" 0 ${end_of_summary} summary)
math(EXPR start_of_long "${end_of_summary} + 1")
string(SUBSTRING "${description}" ${start_of_long} -1 long)
string(TOLOWER "${SUMMARY}" summary_lowered)  # Debian's summaries start in lower case
expect_equal("the summaries" "${summary}" "${summary_lowered}")
expect_equal("the descriptions" "${long}" "${DESCRIPTION}")

control_field("${binary}" Depends depends)
control_field("${binary}" Recommends recommends)
package_names("${depends},${recommends}" debian_packages)
package_names("${DEPENDS},${RECOMMENDS}" cpack_packages)
expect_equal("the run-time packages" "${debian_packages}" "${cpack_packages}")

# The tests are the one option debian/rules sets its own way (by nocheck).
file(READ ${SOURCE_DIR}/CMakePresets.json presets)
file(READ ${SOURCE_DIR}/debian/rules rules)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${index} name)
  if(name STREQUAL "release")
    string(JSON variables GET "${presets}" configurePresets ${index} cacheVariables)
  endif()
endforeach()
string(JSON count LENGTH "${variables}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON variable MEMBER "${variables}" ${index})
  string(JSON value GET "${variables}" ${variable})
  if(NOT variable STREQUAL "PELK_BUILD_TESTS" AND NOT rules MATCHES "-D${variable}=${value}[ \n\\\\]")
    message(SEND_ERROR "debian/rules lacks the release preset's -D${variable}=${value}")
  endif()
endforeach()
