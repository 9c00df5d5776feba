// The widget's look, held in its shadow root. The host element takes back every property the
// page could give it (important declarations of a shadow root's host win over the page's own),
// so a page's "* { ... !important }" moves nothing. %side%, %back% and %fore% are filled in.
export const CSS = `
:host {
  all: initial !important; display: block !important; position: fixed !important;
  bottom: 0 !important; %side%: 0 !important; width: 0 !important; height: 0 !important;
  z-index: 2147483000 !important; visibility: visible !important; opacity: 1 !important;
}
* { box-sizing: border-box; }
[hidden] { display: none !important; }
svg { width: 24px; height: 24px; flex: none; fill: none; stroke: currentColor; stroke-width: 2;
  stroke-linecap: round; stroke-linejoin: round; }
button { font: inherit; color: inherit; margin: 0; cursor: pointer; }
button:focus-visible { outline: 3px solid #1f2329; outline-offset: 2px; box-shadow: 0 0 0 2px #fff; }
.launcher { position: fixed; bottom: 20px; %side%: 20px; display: flex; align-items: center;
  gap: 8px; min-width: 56px; height: 56px; padding: 0 16px; border: 0; border-radius: 28px;
  background: %back%; color: %fore%; box-shadow: 0 4px 16px rgba(0,0,0,.25);
  font: 600 15px/1 system-ui, -apple-system, "Segoe UI", "PingFang SC", "Microsoft YaHei", sans-serif; }
.badge { position: absolute; top: -4px; right: -4px; min-width: 22px; height: 22px; padding: 0 6px;
  border-radius: 11px; background: #c4271d; color: #fff; font: 700 12px/22px system-ui, sans-serif;
  text-align: center; box-shadow: 0 0 0 2px #fff; }
.panel { position: fixed; bottom: 88px; %side%: 20px; display: flex; flex-direction: column;
  width: min(380px, calc(100vw - 40px)); height: min(640px, calc(100vh - 108px));
  background: #f5f6f7; color: #1f2329; border-radius: 12px; overflow: hidden;
  box-shadow: 0 12px 40px rgba(0,0,0,.28);
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", "PingFang SC", "Microsoft YaHei", sans-serif; }
.bar { display: flex; align-items: center; gap: 8px; min-height: 48px; padding: 4px 4px 4px 14px;
  background: %back%; color: %fore%; }
.title { flex: 1; min-width: 0; font-weight: 600; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; }
.close { display: grid; place-items: center; width: 40px; height: 40px; padding: 0; border: 0;
  border-radius: 8px; background: transparent; }
iframe { display: block; flex: 1; width: 100%; min-height: 0; border: 0; background: #f5f6f7; }
.failed { margin: 16px; }
.failed a { color: #245bdb; margin-left: 4px; }
@media (max-width: 480px) {
  .panel { top: 0; bottom: 0; left: 0; right: 0; width: 100%; height: 100%; border-radius: 0; }
}
`;
