# SPDX-License-Identifier: GPL-3.0-or-later
# Artwork for a Qt without its SVG module: every resources/icons/*.svg is rendered on the
# build machine into PNGs under the same base name, at 1x, 2x and 3x (name.png, name@2x.png,
# name@3x.png), so that high-DPI screens still get sharp pictures.
#
# The renderer is ZELMARIN_SVG2PNG, the build machine program of cmake/svg2png, which draws with
# Qt SVG exactly as the program does where it has Qt SVG; scripts/build-windows.sh builds it.
# Without it, librsvg's rsvg-convert stands in (it places some scaled lettering differently).

set(ZELMARIN_SVG2PNG "" CACHE FILEPATH "Build machine program 'svg2png IN.svg OUT.png WIDTH HEIGHT' (cmake/svg2png)")
if(NOT ZELMARIN_SVG2PNG)
  find_program(ZELMARIN_RSVG_CONVERT rsvg-convert REQUIRED)
  message(WARNING "ZELMARIN_SVG2PNG is not set: the artwork is rendered with rsvg-convert")
endif()

# The command that renders svg into png at width x height pixels.
function(zelmarin_svg_to_png_command out svg png width height)
  if(ZELMARIN_SVG2PNG)
    set(${out} COMMAND ${ZELMARIN_SVG2PNG} ${svg} ${png} ${width} ${height} PARENT_SCOPE)
  else()
    set(${out} COMMAND ${ZELMARIN_RSVG_CONVERT} --width=${width} --height=${height} --output=${png} ${svg}
      PARENT_SCOPE)
  endif()
endfunction()

# The width and height written in the SVG's root element.
function(zelmarin_svg_size svg width_out height_out)
  file(READ ${svg} text LIMIT 4096)
  string(REGEX MATCH "<svg[^>]*>" root "${text}")
  string(REGEX MATCH " width=\"([0-9]+)" ignored "${root}")
  set(width ${CMAKE_MATCH_1})
  string(REGEX MATCH " height=\"([0-9]+)" ignored "${root}")
  set(height ${CMAKE_MATCH_1})
  if(NOT width OR NOT height)
    message(FATAL_ERROR "${svg}: no whole-pixel width and height on its <svg> element")
  endif()
  set(${width_out} ${width} PARENT_SCOPE)
  set(${height_out} ${height} PARENT_SCOPE)
endfunction()

# Renders the SVGs into <binary dir>/artwork/icons and compiles the PNGs into target as the
# resource "zelmarin_icons" (":/icons/<name>.png" and its @2x/@3x variants).
function(zelmarin_add_png_artwork target)
  file(GLOB svgs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/*.svg)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/artwork)
  set(pngs)
  foreach(svg IN LISTS svgs)
    get_filename_component(name ${svg} NAME_WE)
    zelmarin_svg_size(${svg} width height)
    foreach(scale 1 2 3)
      if(scale EQUAL 1)
        set(png ${base}/icons/${name}.png)
      else()
        set(png ${base}/icons/${name}@${scale}x.png)
      endif()
      math(EXPR w "${width} * ${scale}")
      math(EXPR h "${height} * ${scale}")
      zelmarin_svg_to_png_command(render ${svg} ${png} ${w} ${h})
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/icons
        ${render}
        DEPENDS ${svg} ${ZELMARIN_SVG2PNG}
        COMMENT "Rendering ${name}.svg at ${scale}x"
        VERBATIM)
      list(APPEND pngs ${png})
    endforeach()
  endforeach()
  if(pngs)
    qt_add_resources(${target} "zelmarin_icons" PREFIX "/" BASE ${base} FILES ${pngs})
  endif()
endfunction()

# Renders one square picture at the sizes Windows asks of a program icon and packs them into
# output (an .ico), with ImageMagick's convert.
function(zelmarin_render_ico svg output)
  find_program(ZELMARIN_IMAGEMAGICK convert REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/artwork/ico)
  set(pngs)
  set(commands)
  foreach(size 16 20 24 32 40 48 64 256)
    zelmarin_svg_to_png_command(render ${svg} ${dir}/${size}.png ${size} ${size})
    list(APPEND pngs ${dir}/${size}.png)
    list(APPEND commands ${render})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    ${commands}
    COMMAND ${ZELMARIN_IMAGEMAGICK} ${pngs} ${output}
    DEPENDS ${svg} ${ZELMARIN_SVG2PNG}
    COMMENT "Rendering the program icon"
    VERBATIM)
endfunction()
