# The skin images: skin.py draws each as SVG and rasterises it with rsvg-convert into
# ${CMAKE_BINARY_DIR}/res/skin/<id>.png, which res/skin/Skin.rc embeds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(UT_RSVG_CONVERT rsvg-convert REQUIRED)

# The ids come from the resource script, so a new image needs one line there and its drawing in skin.py.
file(STRINGS ${CMAKE_SOURCE_DIR}/res/skin/Skin.rc ut_skin_lines REGEX "^[0-9]+ PNG ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/skin/Skin.rc)
set(UT_SKIN_DIR ${CMAKE_BINARY_DIR}/res/skin)
set(UT_SKIN_PNGS)
foreach(line IN LISTS ut_skin_lines)
  string(REGEX MATCH "^[0-9]+" id "${line}")
  list(APPEND UT_SKIN_PNGS ${UT_SKIN_DIR}/${id}.png)
endforeach()

add_custom_command(OUTPUT ${UT_SKIN_PNGS}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/res/skin/skin.py ${UT_RSVG_CONVERT} ${UT_SKIN_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/res/skin/skin.py ${CMAKE_SOURCE_DIR}/res/skin/Skin.rc
  COMMENT "Drawing the skin images")
set_property(SOURCE res/Uninstall.rc APPEND PROPERTY OBJECT_DEPENDS ${UT_SKIN_PNGS})
