// Declares the entries of the operation lists included next as a class's
// own members, in no interface (lists/README.md); lists/EndMembers.h ends it.
#define VYN_MEMBER(target, ret, name, params, args) ret name params;
#define VYN_CUSTOM(ret, name, params, args) ret name params;
#define VYN_EVENT(sender, data, name) ::VynUSB3::EventHandlers<sender, data>& name();
