# Kiv, the penguin: an articulated model built from spheres.
#
# The root's frame is the one the physics moves: +y is the direction of
# travel (Kiv slides head first on his belly), -z points away from the
# snow (his back), +z into it, and +x is his left. The root sits 0.33 m
# above the contact point, so the belly touches the snow near z = +0.3.
#
# Every joint is a transform node that the game resets and rotates every
# frame about its own z and y axes; the node above it (named *_frame)
# places it and turns its axes so that those rotations move the limb the
# right way:
#   shoulders  +z swings the flipper out from the body, y presses it into
#              the snow on a paddle stroke
#   hips, knees, ankles
#              -z lifts the leg or foot away from the snow
#   neck       -z raises the chest and head; head: -z tips the face down,
#              y turns it to the sides
#   tail       z wags it from side to side
# Limbs extend along their joint's +x axis.

kiv_material black  {0.055 0.06 0.085} {0.55 0.55 0.6} 40
kiv_material white  {0.95 0.95 0.93}   {0.25 0.25 0.25} 20
kiv_material orange {1.0 0.52 0.06}    {0.35 0.3 0.25} 30
kiv_material beak   {1.0 0.6 0.1}      {0.5 0.45 0.35} 40
kiv_material eye    {1.0 1.0 1.0}      {0.5 0.5 0.5} 50
kiv_material pupil  {0.02 0.02 0.04}   {0.9 0.9 0.9} 90

# part PARENT NAME MATERIAL RESOLUTION {x y z} {sx sy sz} [{axis angle}...]:
# a sphere scaled to semi-axes sx sy sz, optionally turned, and placed with
# its centre at x y z of the parent's frame.
proc part {parent name material resolution centre size args} {
    kiv_sphere $parent $name $resolution
    set node $parent:$name
    kiv_translate $node $centre
    foreach turn $args {
        kiv_rotate $node [lindex $turn 0] [lindex $turn 1]
    }
    kiv_scale $node {0 0 0} $size
    kiv_surfaceproperty $node $material
    return $node
}

# frame PARENT NAME {x y z} {axis angle}...: a transform node placed at
# x y z and turned by the rotations in order.
proc frame {parent name position args} {
    kiv_transform $parent $name
    set node $parent:$name
    kiv_translate $node $position
    foreach turn $args {
        kiv_rotate $node [lindex $turn 0] [lindex $turn 1]
    }
    return $node
}

kiv_transform : kiv
set root :kiv
kiv_root_node $root

# ------------------------------------------------------------ body
set body [frame $root body {0 0 0}]
part $body back  black 1.0 {0 -0.02 0.145} {0.168 0.31 0.138}
part $body belly white 1.0 {0 0.0 0.19}    {0.174 0.295 0.114}
part $body rump  black 0.8 {0 -0.2 0.15}   {0.13 0.14 0.12}

# ------------------------------------------------------------ neck and head
# Neck frame: x forward (root +y), y into the snow (root +z), z to the
# left (root +x).
set neck_frame [frame $body neck_frame {0 0.16 0.16} {z 90} {x 90}]
kiv_transform $neck_frame neck
set neck $neck_frame:neck
kiv_neck $neck
part $neck nape   black 0.9 {0.1 -0.02 0}   {0.15 0.12 0.145}
part $neck throat white 0.9 {0.11 0.035 0}  {0.135 0.085 0.13}

# Head frame: x forward, y up out of the snow, z to his right.
set head_frame [frame $neck head_frame {0.2 -0.01 0} {x 180}]
kiv_transform $head_frame head
set head $head_frame:head
kiv_head $head
part $head skull black 0.9 {0.06 0.0 0}    {0.125 0.115 0.12}
part $head face  white 0.8 {0.1 -0.035 0}  {0.085 0.07 0.095}
part $head beak  beak  0.6 {0.19 -0.01 0}  {0.075 0.028 0.034}
part $head jaw   beak  0.5 {0.17 -0.035 0} {0.055 0.018 0.028}
foreach {side z} {left -1 right 1} {
    # A white band from above the eye back over the crown.
    part $head ${side}_brow white 0.5 [list 0.045 0.055 [expr {$z * 0.072}]] {0.065 0.04 0.04} [list x [expr {$z * 35}]]
    set eye [part $head ${side}_eye eye 0.5 [list 0.125 0.025 [expr {$z * 0.075}]] {0.028 0.03 0.02}]
    kiv_eye $eye $side
    kiv_shadow $eye off
    set pupil [part $head ${side}_pupil pupil 0.4 [list 0.14 0.027 [expr {$z * 0.088}]] {0.015 0.017 0.012}]
    kiv_shadow $pupil off
}
kiv_shadow $head:beak off
kiv_shadow $head:jaw off

# ------------------------------------------------------------ flippers
# Left shoulder frame: x back along the body, y to his left, z into the
# snow; the right one is the same turned half round the body's long axis,
# so positive angles move both flippers the same way.
foreach {side x turn tilt} {left 1 {} 1 right -1 {y 180} -1} {
    set shoulder_frame [frame $body ${side}_shoulder_frame [list [expr {$x * 0.15}] 0.08 0.15]]
    if {$turn ne ""} {kiv_rotate $shoulder_frame {*}$turn}
    kiv_rotate $shoulder_frame z -90
    kiv_transform $shoulder_frame shoulder
    set shoulder $shoulder_frame:shoulder
    kiv_${side}_shoulder $shoulder
    part $shoulder flipper black 0.7 {0.14 0.045 0} {0.19 0.06 0.018} [list x [expr {$tilt * 35}]] {z -4}
}

# ------------------------------------------------------------ legs and feet
# Hip frame: x back along the body, y into the snow, z to his right; the
# knee and ankle frames keep those axes.
foreach {side x} {left 1 right -1} {
    set hip_frame [frame $body ${side}_hip_frame [list [expr {$x * 0.085}] -0.24 0.2] {z -90} {x 90} {z 20}]
    kiv_transform $hip_frame hip
    set hip $hip_frame:hip
    kiv_${side}_hip $hip
    part $hip thigh black 0.6 {0.03 0 0} {0.07 0.05 0.05}

    set knee_frame [frame $hip knee_frame {0.07 0 0}]
    kiv_transform $knee_frame knee
    set knee $knee_frame:knee
    kiv_${side}_knee $knee
    part $knee shin orange 0.5 {0.035 0 0} {0.05 0.026 0.03}

    set ankle_frame [frame $knee ankle_frame {0.07 0 0}]
    kiv_transform $ankle_frame ankle
    set ankle $ankle_frame:ankle
    kiv_${side}_ankle $ankle
    part $ankle foot orange 0.6 {0.06 0 0} {0.075 0.016 0.055}
    foreach {toe angle} {outer 28 middle 0 inner -28} {
        part $ankle ${toe}_toe orange 0.4 \
            [list [expr {0.09 + 0.04 * cos($angle * 3.14159265 / 180)}] 0 [expr {$x * -0.05 * sin($angle * 3.14159265 / 180)}]] \
            {0.05 0.013 0.024} [list y [expr {$x * $angle}]]
    }
}

# ------------------------------------------------------------ tail
# Tail frame: x back, z into the snow.
set tail_frame [frame $body tail_frame {0 -0.31 0.13} {z -90}]
kiv_transform $tail_frame tail
set tail $tail_frame:tail
kiv_tail $tail
part $tail feathers black 0.5 {0.04 0 0} {0.07 0.055 0.022}
