#include "GryCamera.h"

int GryCamera::Update() {
    if (!m_dirty) return 0;
    NuvVector3 direction;
    direction.x = m_target.x - m_eye.x;
    direction.y = m_target.y - m_eye.y;
    direction.z = m_target.z - m_eye.z;
    NuvMatrix4::LookAt(m_view, m_eye, direction, m_up);
    m_dirty = 0;
    return 0;
}
