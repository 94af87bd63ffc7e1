#pragma once

// The whole public interface.
#include "VynUSB3/BufferFifo.h"
#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/Cameras.h"
#include "VynUSB3/Events.h"
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/GenericCamera.h"
#include "VynUSB3/IOTypes.h"
#include "VynUSB3/LiveControl.h"
#include "VynUSB3/ProfilometerControl.h"
#include "VynUSB3/TriggerTypes.h"
#include "VynUSB3/Types.h"
#include "VynUSB3/UsbBackend.h"
#include "VynUSB3/Version.h"
#include "VynUSB3/VideoEncoder.h"
