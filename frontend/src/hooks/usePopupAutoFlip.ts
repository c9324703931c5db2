import { useEffect } from 'react';

const EDGE = 8;
const SELECTOR = '.ribbon-popup, .files-dropdown';

function setStyle(el: HTMLElement, prop: 'left' | 'right' | 'top' | 'bottom', value: string) {
  // Writing only real changes keeps the mutation observer from waking us again.
  if (el.style[prop] !== value) el.style[prop] = value;
}

function isShown(el: HTMLElement, cs: CSSStyleDeclaration, r: DOMRect): boolean {
  return cs.display !== 'none' && cs.visibility !== 'hidden' && parseFloat(cs.opacity || '1') >= 0.05 && r.width > 0 && r.height > 0;
}

/** Keeps one popup inside the window: right or left alignment, and opening upwards when below has no room. */
export function flipPopup(el: HTMLElement, view = { width: window.innerWidth, height: window.innerHeight }): void {
  const cs = getComputedStyle(el);
  const r = el.getBoundingClientRect();
  if (!isShown(el, cs, r)) return;
  if (r.right > view.width - EDGE) {
    setStyle(el, 'left', 'auto');
    setStyle(el, 'right', '0px');
  } else if (r.left < EDGE) {
    setStyle(el, 'left', '0px');
    setStyle(el, 'right', 'auto');
  }
  // A fixed popup has the window as its container: "above the container"
  // would put it off screen, so such popups (the drop-down menus) place
  // themselves above their trigger instead.
  if (cs.position === 'fixed') return;
  const opensDown = el.style.bottom !== '100%';
  if (opensDown && r.bottom > view.height - EDGE && r.top - r.height > EDGE) {
    setStyle(el, 'top', 'auto');
    setStyle(el, 'bottom', '100%');
  }
}

/** Called once by the shell: watches every ribbon popup and Files drop-down. */
export function usePopupAutoFlip(): void {
  useEffect(() => {
    let frame = 0;
    const check = () => {
      frame = 0;
      document.querySelectorAll<HTMLElement>(SELECTOR).forEach((el) => flipPopup(el));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    schedule();
    const mo = new MutationObserver(schedule);
    mo.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class'] });
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule, true);
    return () => {
      mo.disconnect();
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule, true);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
}

export default usePopupAutoFlip;
