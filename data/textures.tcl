# Shared textures, made by the content tool (tools/content) into
# textures/: terrain, sky boxes, trees, the herring, the snow spray and
# the track marks. Runs from the data directory; course scripts later run
# from their own directories, so they reach these files through
# glissora_data_file.

set glissora_data_dir [pwd]

# The path of a file of the data directory, from wherever a script runs.
proc glissora_data_file {name} {
    return [file join $::glissora_data_dir $name]
}

# Terrain. Courses may replace them with kiv_ice_tex, kiv_rock_tex and
# kiv_snow_tex; `glissora_terrain_textures` puts the shared ones back.
# Big pictures needed only in a race are read when first drawn, so the
# game starts and loads courses without waiting for them.
proc glissora_terrain_textures {} {
    foreach terrain {ice rock snow} {
        kiv_defer_texture $terrain [glissora_data_file textures/terrain/$terrain.rgb] 1 1
        kiv_bind_texture $terrain $terrain
    }
}
glissora_terrain_textures

# Sky boxes for the three light conditions, and the reflection on ice that
# goes with each. A course script calls
#     glissora_sky [kiv_get_race_conditions]
# to show the sky of the race's conditions. Each set is loaded when first
# asked for.
source textures/sky/horizon_colours.tcl

proc glissora_sky {conditions} {
    if {[lsearch -exact {sunny cloudy night} $conditions] < 0} {
        error "glissora_sky: unknown conditions `$conditions'; expected sunny, cloudy or night"
    }
    foreach face {front top bottom left right back envmap} {
        set name sky_${conditions}_$face
        if {![info exists ::glissora_loaded_sky($name)]} {
            kiv_defer_texture $name [glissora_data_file textures/sky/$conditions/$face.rgb] 1 1
            set ::glissora_loaded_sky($name) 1
        }
        if {$face eq "envmap"} {
            kiv_bind_texture terrain_envmap $name
        } else {
            kiv_bind_texture sky_$face $name
        }
    }
}
glissora_sky sunny

# Pictures of the race, read while the splash shows (kiv_defer_texture's
# keep flag) rather than before its first frame.
proc glissora_race_picture {name file {repeatable 0}} {
    kiv_defer_texture $name $file $repeatable 1
}

# Trees, the herring and the course flags, by texture name, for the
# courses' kiv_tree_props -texture and kiv_item_spec -texture. They stand upright and are clamped,
# so their top and bottom edges do not bleed into each other.
foreach tree {spruce snowy_fir pine bare_tree} {
    glissora_race_picture tree_$tree textures/trees/$tree.rgb
}
glissora_race_picture herring textures/items/herring.rgb
glissora_race_picture flag_red textures/items/flag_red.rgb
glissora_race_picture flag_blue textures/items/flag_blue.rgb

# The race display's herring icon, the snow thrown up by the racer (the
# splash's falling snow too, so loaded now) and the marks the racer leaves
# in the snow.
glissora_race_picture herring_icon textures/items/herring_icon.rgb
kiv_bind_texture herring_icon herring_icon
kiv_load_texture snow_particle textures/effects/snow_particle.rgb 0
kiv_bind_texture snow_particle snow_particle
glissora_race_picture track_head textures/effects/track_head.rgb
kiv_bind_texture track_head track_head
glissora_race_picture track_mark textures/effects/track_mark.rgb 1
kiv_bind_texture track_mark track_mark
glissora_race_picture track_tail textures/effects/track_tail.rgb
kiv_bind_texture track_tail track_tail

# The race display's speed and energy gauge: masks the game fills with its
# own colours and the outline drawn over them, laid over the gauge one
# texel per pixel (clamped).
foreach part {gauge_energy_mask gauge_speed_mask gauge_outline} {
    glissora_race_picture $part textures/hud/$part.rgb
    kiv_bind_texture $part $part
}
