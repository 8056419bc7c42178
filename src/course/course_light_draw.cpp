// The course's lights handed to OpenGL.
#include "course/course_light.h"

#include <GL/gl.h>

void setup_course_lighting()
{
    // The course's lights are all the light there is.
    const GLfloat black[4] = {0, 0, 0, 1};
    // This ambient term is added whatever lights are enabled, so it has to be black for unlit
    // ground to stay dark.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    const std::span<const course_light, num_course_lights> lights = get_course_lights();
    for (int i = 0; i < num_course_lights; i++) {
        const course_light& l = lights[i];
        // OpenGL numbers its lights consecutively, so i = 3 gives GL_LIGHT3.
        const GLenum id = GL_LIGHT0 + i;
        if (!l.on) {
            glDisable(id);
            continue;
        }
        glEnable(id);
        glLightfv(id, GL_AMBIENT, l.ambient.data());
        glLightfv(id, GL_DIFFUSE, l.diffuse.data());
        glLightfv(id, GL_SPECULAR, l.specular.data());
        // OpenGL transforms the position by the modelview matrix current at this call and stores
        // the result, so later matrix changes do not move the light.
        glLightfv(id, GL_POSITION, l.position.data());
        glLightfv(id, GL_SPOT_DIRECTION, l.spot_direction.data());
        glLightf(id, GL_SPOT_EXPONENT, l.spot_exponent);
        glLightf(id, GL_SPOT_CUTOFF, l.spot_cutoff);
        glLightf(id, GL_CONSTANT_ATTENUATION, l.constant_attenuation);
        glLightf(id, GL_LINEAR_ATTENUATION, l.linear_attenuation);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadratic_attenuation);
    }
}
