// mxCLight.cpp -- keeping a light's placement current.
#include "engine/mxCLight.h"

void mxCLight::UpdateTransform()
{
	if (m_szName[0] != '\0')
		m_Transform.UpdateWorld(true);
}
