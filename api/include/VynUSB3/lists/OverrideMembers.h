// Declares the entries of the operation lists included next as a facade's
// members (lists/README.md); lists/EndMembers.h ends it.
#define VYN_MEMBER(target, ret, name, params, args) ret name params override;
#define VYN_CUSTOM(ret, name, params, args) ret name params override;
#define VYN_EVENT(sender, data, name) ::VynUSB3::EventHandlers<sender, data>& name() override;
