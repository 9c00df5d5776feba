(()=>{var C=`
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
`;function i(a,e={},o=[]){let s=document.createElement(a);for(let[c,l]of Object.entries(e))s.setAttribute(c,l);return s.append(...o),s}var E="http://www.w3.org/2000/svg";function v(a){let e=document.createElementNS(E,"svg");e.setAttribute("viewBox","0 0 24 24"),e.setAttribute("aria-hidden","true");let o=document.createElementNS(E,"path");return o.setAttribute("d",a),e.append(o),e}var F="#245bdb";function U(a){let e=/^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(a||"")?a.slice(1):F.slice(1);e.length===3&&(e=e.replace(/./g,"$&$&"));let o=l=>{let p=parseInt(e.slice(l,l+2),16)/255;return p<=.03928?p/12.92:((p+.055)/1.055)**2.4},s=.2126*o(0)+.7152*o(2)+.0722*o(4),c=1.05/(s+.05)>=(s+.05)/.05?"#fff":"#000";return{back:`#${e}`,fore:c}}var w=document.currentScript,z="zv-chat-widget";function M(){if(document.querySelector(z))return;let a=new URL(w.src).origin,e=w.dataset,o=e.title||"在线咨询",s=e.label||`打开聊天：${o}`,c=U(e.color),l=new URL("/frontend/",a);l.search=new URLSearchParams({embed:"1",host:location.origin});let p=i(z),h=p.attachShadow({mode:"open"}),k=C.replaceAll("%side%",e.side==="left"?"left":"right").replaceAll("%back%",c.back).replaceAll("%fore%",c.fore);if(h.adoptedStyleSheets&&window.CSSStyleSheet&&CSSStyleSheet.prototype.replaceSync){let n=new CSSStyleSheet;n.replaceSync(k),h.adoptedStyleSheets=[n]}else h.append(i("style",{},[k]));let y=i("span",{class:"badge",hidden:"","aria-hidden":"true"}),f=i("button",{class:"launcher",type:"button","aria-label":s,"aria-expanded":"false","aria-controls":"zv-panel",title:s},[v("M4 5h16v11H8l-4 4z"),e.openText?i("span",{class:"text"},[e.openText]):"",y]),S=i("button",{class:"close",type:"button","aria-label":"关闭聊天",title:"关闭"},[v("M6 6l12 12M18 6L6 18")]),A=i("span",{class:"title"},[o]),b=i("p",{class:"failed",hidden:""},["聊天暂时无法在此打开。",i("a",{href:new URL("/",a).href,target:"_blank",rel:"noopener"},["在新窗口中打开"])]),d=i("div",{id:"zv-panel",class:"panel",role:"dialog","aria-label":o,hidden:""},[i("div",{class:"bar"},[A,S]),b]);h.append(f,d),document.body.append(p);let r=null,u=!1,x=0,g=n=>{u&&r.contentWindow.postMessage({zv:"embed",type:n},a)},L=()=>{let n=x>0&&d.hidden;y.hidden=!n,y.textContent=x>99?"99+":String(x),f.setAttribute("aria-label",n?`${s}（${x} 条新消息）`:s)};function $(){r||(r=i("iframe",{src:l.href,title:o}),r.addEventListener("load",()=>setTimeout(()=>{b.hidden=u,r.hidden=!u},5e3)),d.insertBefore(r,b)),d.hidden=!1,f.setAttribute("aria-expanded","true"),L(),(u?r:S).focus(),g("open")}function m(){d.hidden||(d.hidden=!0,f.setAttribute("aria-expanded","false"),g("closed"),f.focus())}f.addEventListener("click",()=>d.hidden?$():m()),S.addEventListener("click",m),h.addEventListener("keydown",n=>{n.key==="Escape"&&!d.hidden&&(n.stopPropagation(),m())}),window.addEventListener("message",n=>{if(!r||n.source!==r.contentWindow||n.origin!==a)return;let t=n.data;!t||t.zv!=="embed"||((t.type==="ready"||t.type==="title")&&!e.title&&typeof t.title=="string"&&t.title&&(A.textContent=t.title,d.setAttribute("aria-label",t.title),r.title=t.title),t.type==="ready"?(u=!0,b.hidden=!0,r.hidden=!1,d.hidden?g("closed"):(r.focus(),g("open"))):t.type==="close"?m():t.type==="unread"&&Number.isInteger(t.count)&&t.count>=0&&(x=t.count,L()))})}w&&w.src&&(document.body?M():document.addEventListener("DOMContentLoaded",M,{once:!0}));})();
