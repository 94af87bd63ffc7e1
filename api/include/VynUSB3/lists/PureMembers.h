// Declares the entries of the operation lists included next as the pure
// members of an interface (lists/README.md); lists/EndMembers.h ends it.
#define VYN_MEMBER(target, ret, name, params, args) virtual ret name params = 0;
#define VYN_CUSTOM(ret, name, params, args) virtual ret name params = 0;
#define VYN_EVENT(sender, data, name) virtual ::VynUSB3::EventHandlers<sender, data>& name() = 0;
