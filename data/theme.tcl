# The menus' look, made by the content tool (tools/content) into
# textures/menu/: the splash picture in four quarters, the title and the
# corner decorations, the text button panels, the list arrows, the mouse
# cursor, the race toggles and the life icon; the picture of each course
# for the race selection, made by the preview tool (tools/course_preview)
# into textures/previews/; and the credits. Runs from the data directory.
#
# A picture that cannot be loaded was already reported by the loader; the
# menus then draw without it (a course without its picture shows
# "no_preview"), so nothing here stops the game.

proc glissora_menu_texture {binding file {repeatable 0} {load kiv_load_texture}} {
    if {[catch {$load $binding $file $repeatable}]} {
        return
    }
    kiv_bind_texture $binding $binding
}

# The splash picture and the cursor are loaded now; the menus' pictures are read while the
# splash shows, and stay.
proc glissora_kept_picture {name file repeatable} {
    kiv_defer_texture $name $file $repeatable 1
}

foreach {binding file} {
    splash_screen_tl  splash_tl
    splash_screen_bl  splash_bl
    splash_screen_tr  splash_tr
    splash_screen_br  splash_br
    mouse_cursor      mouse_cursor
} {
    glissora_menu_texture $binding textures/menu/$file.rgb
}

foreach {binding file} {
    menu_title        title
    menu_bottom_left  corner_bottom_left
    menu_bottom_right corner_bottom_right
    menu_top_left     corner_top_left
    menu_top_right    corner_top_right
    menu_button       button
    menu_button_wide  button_wide
    conditions_button conditions_button
    wind_button       wind_button
    snow_button       snow_button
    mirror_button     mirror_button
    kiv_life          kiv_life
    no_preview        no_preview
} {
    glissora_menu_texture $binding textures/menu/$file.rgb 0 glissora_kept_picture
}

# The list boxes and the text area share one sheet of arrows.
glissora_menu_texture listbox_arrows textures/menu/arrows.rgb
catch {kiv_bind_texture textarea_arrows listbox_arrows}

# Course pictures: "<course>_<conditions>.rgb" in the light of a race, bound
# under the same name; the sunny one also under the course's own name. The
# race selection shows one at a time, so each is read when first shown.
foreach file [lsort [glob -nocomplain textures/previews/*.rgb]] {
    set name [file rootname [file tail $file]]
    glissora_menu_texture $name $file 0 kiv_defer_texture
    if {[regexp {^(.*)_sunny$} $name -> course]} {
        catch {kiv_bind_texture $course $name}
    }
}

# The credits' lines (glissora_credits).
if {[file exists credits.tcl]} {
    source credits.tcl
}
